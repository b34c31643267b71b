#include "Label.h"

#include <QFontMetrics>
#include <QLabel>
#include <mutex>

#include "ClassInfo.h"
#include "MainThread.h"
#include "UiThread.h"

class TLabelWidget : public QLabel {
public:
    explicit TLabelWidget(TLabel* label) : label_(label) {}
    TCoalescedPost post;

protected:
    bool event(QEvent* event) override {
        post.Received();
        if (event->type() != kApplyCaptionEvent) return QLabel::event(event);
        post.Taken();
        label_->ShowPostedCaption();
        return true;
    }

private:
    TLabel* label_;
};

TLabel::TLabel(TComponent* owner) : TControl(owner) {
    AttachWidget(new TLabelWidget(this));
}

void TLabel::ApplyCaption() {
    if (IsMainThread())
        ShowText(Caption());
    else
        static_cast<TLabelWidget*>(Widget())->post.Post(Widget(), kApplyCaptionEvent);
}

void TLabel::ShowPostedCaption() {
    // A handler off the UI thread may be writing the caption right now.
    std::string text;
    {
        std::mutex* lock = SyncLock();
        std::unique_lock guard = lock ? std::unique_lock(*lock) : std::unique_lock<std::mutex>();
        text = Caption();
    }
    ShowText(text);
}

void TLabel::ShowText(const std::string& text) {
    static_cast<QLabel*>(Widget())->setText(QString::fromStdString(text));
    if (autoSize_) SetBounds(Left(), Top(), Width(), Height());
}

void TLabel::SetAutoSize(bool value) {
    autoSize_ = value;
    if (value) SetBounds(Left(), Top(), Width(), Height());
}

void TLabel::SetBounds(int left, int top, int width, int height) {
    if (autoSize_) {
        const QFontMetrics metrics(Widget()->font());
        width = metrics.horizontalAdvance(static_cast<QLabel*>(Widget())->text());
        height = metrics.height();
    }
    TControl::SetBounds(left, top, width, height);
}

const TClassInfo& TLabel::StaticClass() {
    static const TClassInfo info = TClassBuilder<TLabel>("TLabel", &TControl::StaticClass())
                                       .Creatable()
                                       .Prop("Caption", &TLabel::Caption, &TLabel::SetCaption)
                                       .Prop("AutoSize", &TLabel::AutoSize, &TLabel::SetAutoSize, {.Default = true})
                                       .Build();
    return info;
}
