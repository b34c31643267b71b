#include "MessageBox.h"

#include <QApplication>
#include <QMessageBox>
#include <QThread>
#include <atomic>
#include <cstdio>
#include <future>
#include <mutex>

namespace {

std::mutex gHandlerMutex;
TMessageBoxHandler gHandler;

int ShowOnUiThread(const QString& text, const QString& caption, unsigned style) {
    QMessageBox box(style & MB_ICONERROR ? QMessageBox::Critical : QMessageBox::NoIcon, caption, text, QMessageBox::Ok);
    box.exec();
    return IDOK;
}

// A box asked for from another thread; the UI thread answers through `result`.
const QEvent::Type kBoxRequest = static_cast<QEvent::Type>(QEvent::User + 10);
std::atomic<unsigned> gHandedOver{0};

struct TBoxRequest : QEvent {
    TBoxRequest(const std::string& text, const std::string& caption, unsigned style)
        : QEvent(kBoxRequest), Text(text), Caption(caption), Style(style) {}
    std::string Text, Caption;
    unsigned Style;
    std::promise<int> Result;
};

// Receives requests on the UI thread.
class TBoxHost : public QObject {
protected:
    bool event(QEvent* event) override {
        // Qt's own hand-over of the event is invisible to ThreadSanitizer;
        // this acquire pairs with the release made before posting.
        (void)gHandedOver.load(std::memory_order_acquire);
        if (event->type() != kBoxRequest) return QObject::event(event);
        auto* request = static_cast<TBoxRequest*>(event);
        request->Result.set_value(ShowOnUiThread(QString::fromStdString(request->Text),
                                                 QString::fromStdString(request->Caption), request->Style));
        deleteLater();
        return true;
    }
};

void WriteToStderr(const std::string& text, const std::string& caption) {
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
}

int ShowSystemBox(const std::string& text, const std::string& caption, unsigned style) {
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app) {
        WriteToStderr(text, caption);
        return IDOK;
    }
    if (QThread::currentThread() == app->thread())
        return ShowOnUiThread(QString::fromStdString(text), QString::fromStdString(caption), style);
    auto* host = new TBoxHost;
    host->moveToThread(app->thread());
    auto* request = new TBoxRequest(text, caption, style);
    std::future<int> result = request->Result.get_future();
    gHandedOver.fetch_add(1, std::memory_order_release);
    QCoreApplication::postEvent(host, request);
    try {
        return result.get();
    } catch (const std::future_error&) {
        // The application went away with the request unanswered: the box
        // counts as dismissed, and its text is not lost.
        WriteToStderr(text, caption);
        return IDOK;
    }
}

}  // namespace

TMessageBoxHandler SetMessageBoxHandler(TMessageBoxHandler handler) {
    std::lock_guard lock(gHandlerMutex);
    std::swap(gHandler, handler);
    return handler;
}

int MessageBoxA(void* /*owner*/, const char* text, const char* caption, unsigned style) {
    TMessageBoxHandler handler;
    {
        std::lock_guard lock(gHandlerMutex);
        handler = gHandler;
    }
    const std::string t = text ? text : "";
    const std::string c = caption ? caption : "";
    return handler ? handler(t, c, style) : ShowSystemBox(t, c, style);
}
