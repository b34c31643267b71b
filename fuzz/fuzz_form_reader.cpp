// SPDX-License-Identifier: MIT
// Feeds arbitrary text to the form reader: it must either build a tree or raise
// EReadError, never crash, hang, leak or recurse without bound.
#include <cstddef>
#include <cstdint>
#include <string>

#include <scrollview/ClassInfo.h>
#include <scrollview/Component.h>
#include <scrollview/Exception.h>
#include <scrollview/FormReader.h>

namespace {
class TFuzzControl : public TComponent {
public:
    explicit TFuzzControl(TComponent* owner) : TComponent(owner) {}
    static const TClassInfo& StaticClass();
    const TClassInfo& ClassType() const override { return StaticClass(); }
    void SetParentComponent(TComponent* parent) override { parent_ = parent; }
    TComponent* GetParentComponent() const override { return parent_; }

    int16_t Left() const { return left_; }
    void SetLeft(int16_t v) { left_ = v; }
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool v) { enabled_ = v; }
    const std::string& Caption() const { return caption_; }
    void SetCaption(const std::string& v) { caption_ = v; }
    TSetValue Style() const { return style_; }
    void SetStyle(const TSetValue& v) { style_ = v; }
    TNotifyEvent OnClick() const { return onClick_; }
    void SetOnClick(const TNotifyEvent& v) { onClick_ = v; }

private:
    TComponent* parent_ = nullptr;
    int16_t left_ = 0;
    bool enabled_ = true;
    std::string caption_;
    TSetValue style_;
    TNotifyEvent onClick_;
};

class TFuzzForm : public TComponent {
public:
    explicit TFuzzForm(TComponent* owner) : TComponent(owner) {}
    static const TClassInfo& StaticClass();
    const TClassInfo& ClassType() const override { return StaticClass(); }

    void FormCreate(TObject*) {}
    int32_t Color() const { return color_; }
    void SetColor(int32_t v) { color_ = v; }
    TNotifyEvent OnCreate() const { return onCreate_; }
    void SetOnCreate(const TNotifyEvent& v) { onCreate_ = v; }

    TFuzzControl* Button1 = nullptr;

private:
    int32_t color_ = 0;
    TNotifyEvent onCreate_;
};

TPropOptions Elements(std::vector<std::string> names) {
    TPropOptions options;
    options.Elements = std::move(names);
    return options;
}

TPropOptions Idents(std::vector<TIdent> idents) {
    TPropOptions options;
    options.Idents = std::move(idents);
    return options;
}

const TClassInfo& TFuzzControl::StaticClass() {
    static const TClassInfo info =
        TClassBuilder<TFuzzControl>("TButton", &TComponent::StaticClass())
            .Creatable()
            .Prop("Left", &TFuzzControl::Left, &TFuzzControl::SetLeft)
            .Prop("Enabled", &TFuzzControl::Enabled, &TFuzzControl::SetEnabled)
            .Prop("Caption", &TFuzzControl::Caption, &TFuzzControl::SetCaption)
            .Prop("Font.Style", &TFuzzControl::Style, &TFuzzControl::SetStyle, Elements({"fsBold", "fsItalic"}))
            .Prop("OnClick", &TFuzzControl::OnClick, &TFuzzControl::SetOnClick)
            .Build();
    return info;
}

const TClassInfo& TFuzzForm::StaticClass() {
    static const TClassInfo info =
        TClassBuilder<TFuzzForm>("TForm1", &TComponent::StaticClass())
            .Prop("Color", &TFuzzForm::Color, &TFuzzForm::SetColor, Idents({{"clBtnFace", -16777201}}))
            .Prop("OnCreate", &TFuzzForm::OnCreate, &TFuzzForm::SetOnCreate)
            .Field("Button1", &TFuzzForm::Button1)
            .Method<&TFuzzForm::FormCreate>("FormCreate")
            .Build();
    return info;
}

// Not creatable: exercises the "cannot be created" path.
const TClassInfo& AbstractClass() {
    static const TClassInfo info = TClassBuilder<TComponent>("TAbstract", &TComponent::StaticClass()).Build();
    return info;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool registered = [] {
        RegisterClass(TFuzzControl::StaticClass());
        RegisterClass(TFuzzForm::StaticClass());
        RegisterClass(AbstractClass());
        return true;
    }();
    (void)registered;

    auto* root = new TFuzzForm(nullptr);
    try {
        ReadComponent(*root, std::string(reinterpret_cast<const char*>(data), size), "fuzz");
    } catch (const EReadError&) {
    }
    root->Free();
    return 0;
}
