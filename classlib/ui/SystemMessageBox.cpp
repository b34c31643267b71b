// SPDX-License-Identifier: MIT
#include "internal/SystemMessageBox.h"

#include <QApplication>
#include <QMessageBox>
#include <QThread>
#include <atomic>
#include <future>
#include <mutex>

#include <scrollview/MessageBox.h>
#include "internal/UiThread.h"

namespace scrollview {

namespace {

int ShowOnUiThread(const QString& Text, const QString& Caption, unsigned Style) {
    QMessageBox box(Style & MB_ICONERROR ? QMessageBox::Critical : QMessageBox::NoIcon, Caption, Text, QMessageBox::Ok);
    box.exec();
    return IDOK;
}

std::atomic<unsigned> gHandedOver{0};

// A box asked for from another thread; the UI thread answers through `Result`.
struct TBoxRequest : QEvent {
    TBoxRequest(const std::string& AText, const std::string& ACaption, unsigned AStyle)
        : QEvent(kBoxRequestEvent), Text(AText), Caption(ACaption), Style(AStyle) {}
    // A request dropped undelivered (the application went away) is destroyed
    // on the UI thread too; the same pairing as on delivery, before the
    // promise goes.
    ~TBoxRequest() override { (void)gHandedOver.load(std::memory_order_acquire); }
    std::string Text, Caption;
    unsigned Style;
    std::promise<int> Result;
};

// Receives requests on the UI thread.
class TBoxHost : public QObject {
protected:
    bool event(QEvent* Event) override {
        // Qt's own hand-over of the event is invisible to ThreadSanitizer;
        // this acquire pairs with the release made before posting.
        (void)gHandedOver.load(std::memory_order_acquire);
        if (Event->type() != kBoxRequestEvent) return QObject::event(Event);
        auto* request = static_cast<TBoxRequest*>(Event);
        request->Result.set_value(ShowOnUiThread(QString::fromStdString(request->Text),
                                                 QString::fromStdString(request->Caption), request->Style));
        deleteLater();
        return true;
    }
};

// On the UI thread the box runs there; from any other thread it is handed to
// the UI thread and the caller waits. With no UI (not yet, or no longer) the
// text goes to stderr.
int ShowSystemBox(const std::string& Text, const std::string& Caption, unsigned Style) {
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app) return WriteMessageBoxToStderr(Text, Caption);
    if (QThread::currentThread() == app->thread())
        return ShowOnUiThread(QString::fromStdString(Text), QString::fromStdString(Caption), Style);
    auto* host = new TBoxHost;
    host->moveToThread(app->thread());
    auto* request = new TBoxRequest(Text, Caption, Style);
    std::future<int> result = request->Result.get_future();
    gHandedOver.fetch_add(1, std::memory_order_release);
    QCoreApplication::postEvent(host, request);
    try {
        return result.get();
    } catch (const std::future_error&) {
        // The application went away with the request unanswered: the box
        // counts as dismissed, and its text is not lost.
        return WriteMessageBoxToStderr(Text, Caption);
    }
}

}  // namespace

void InstallSystemMessageBox() {
    static std::once_flag once;
    std::call_once(once, [] { SetMessageBoxHandler(ShowSystemBox); });
}

}  // namespace scrollview
