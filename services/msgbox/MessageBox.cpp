#include "MessageBox.h"

#include <QApplication>
#include <QMessageBox>
#include <QMetaObject>
#include <QThread>
#include <cstdio>
#include <mutex>

namespace {

std::mutex gHandlerMutex;
TMessageBoxHandler gHandler;

int ShowOnUiThread(const QString& text, const QString& caption, unsigned style) {
    QMessageBox box(style & MB_ICONERROR ? QMessageBox::Critical : QMessageBox::NoIcon, caption, text,
                    QMessageBox::Ok);
    box.exec();
    return IDOK;
}

int ShowSystemBox(const std::string& text, const std::string& caption, unsigned style) {
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app) {
        std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
        return IDOK;
    }
    const QString qText = QString::fromUtf8(text.c_str());
    const QString qCaption = QString::fromUtf8(caption.c_str());
    if (QThread::currentThread() == app->thread()) return ShowOnUiThread(qText, qCaption, style);
    int result = IDOK;
    QMetaObject::invokeMethod(
        app, [&] { result = ShowOnUiThread(qText, qCaption, style); }, Qt::BlockingQueuedConnection);
    return result;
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
