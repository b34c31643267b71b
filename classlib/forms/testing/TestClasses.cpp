// SPDX-License-Identifier: MIT
#include "TestClasses.h"

namespace scrollview {

namespace {
// Describes the test classes to the form reader and writer. Each StaticClass builds one table on
// first use, listing the names under which properties, fields and handlers are found, and returns
// that same table from then on. The helpers attach defaults, named values and set elements to a
// property. RegisterTestClasses then registers the tables under their class names, which the
// reader needs before it can create nested components.
TPropOptions WithDefault(TPropValue Value) {
    TPropOptions options;
    options.Default = std::move(Value);
    return options;
}

// Value is the default as a number, not a name. The names work both ways: Color 255 is written as
// clRed, while a number without a name, such as 7, is written as digits.
TPropOptions WithIdents(std::vector<TIdent> Idents, TPropValue Value) {
    TPropOptions options = WithDefault(std::move(Value));
    options.Idents = std::move(Idents);
    return options;
}

// The default is the empty set, so the writer leaves out a set with no elements. The reader
// refuses any element not listed here.
TPropOptions WithElements(std::vector<std::string> Elements) {
    TPropOptions options = WithDefault(TSetValue{});
    options.Elements = std::move(Elements);
    return options;
}
}  // namespace

const TClassInfo& TTestRoot::StaticClass() {
    // Left and OnCreate are given no default: Left is written even when it is 0, and OnCreate
    // whenever it names a published handler. Integer defaults are spelt int64_t because property
    // values hold integers in that type.
    static const TClassInfo kInfo =
        TClassBuilder<TTestRoot>("TTestRoot", &TComponent::StaticClass())
            .Prop("Left", &TTestRoot::Left, &TTestRoot::SetLeft)
            .Prop("Tag", &TTestRoot::Tag, &TTestRoot::SetTag, WithDefault(int64_t{0}))
            .Prop("Color", &TTestRoot::Color, &TTestRoot::SetColor,
                  WithIdents({{"clWindow", clWindow}, {"clBtnFace", clBtnFace}, {"clRed", clRed}}, int64_t{clWindow}))
            .Prop("Visible", &TTestRoot::Visible, &TTestRoot::SetVisible, WithDefault(true))
            .Prop("Caption", &TTestRoot::Caption, &TTestRoot::SetCaption, WithDefault(std::string()))
            .Prop("Font.Style", &TTestRoot::FontStyle, &TTestRoot::SetFontStyle,
                  WithElements({"fsBold", "fsItalic", "fsUnderline"}))
            .Prop("OnCreate", &TTestRoot::OnCreate, &TTestRoot::SetOnCreate)
            .Field("Panel1", &TTestRoot::Panel1)
            .Field("Label1", &TTestRoot::Label1)
            .Field("Gadget1", &TTestRoot::Gadget1)
            .Method<&TTestRoot::FormCreate>("FormCreate")
            .Method<&TTestRoot::ButtonClick>("ButtonClick")
            .Build();
    return kInfo;
}

const TClassInfo& TTestControl::StaticClass() {
    // Each default must equal the member's initial value, here 0 for Width and True for Enabled.
    // The writer omits a property at its default, and the reader then leaves a new component's
    // initial value in place.
    static const TClassInfo kInfo =
        TClassBuilder<TTestControl>("TTestControl", &TComponent::StaticClass())
            .Creatable()
            .Prop("Left", &TTestControl::Left, &TTestControl::SetLeft)
            .Prop("Width", &TTestControl::Width, &TTestControl::SetWidth, WithDefault(int64_t{0}))
            .Prop("Caption", &TTestControl::Caption, &TTestControl::SetCaption, WithDefault(std::string()))
            .Prop("Enabled", &TTestControl::Enabled, &TTestControl::SetEnabled, WithDefault(true))
            .Prop("OnClick", &TTestControl::OnClick, &TTestControl::SetOnClick)
            .Build();
    return kInfo;
}

const TClassInfo& TTestGadget::StaticClass() {
    // The default of 1000 matches the initial FInterval, so an interval that was never changed is
    // not written and still reads back as 1000.
    static const TClassInfo kInfo =
        TClassBuilder<TTestGadget>("TTestGadget", &TComponent::StaticClass())
            .Creatable()
            .Prop("Interval", &TTestGadget::Interval, &TTestGadget::SetInterval, WithDefault(int64_t{1000}))
            .Prop("OnTimer", &TTestGadget::OnTimer, &TTestGadget::SetOnTimer)
            .Build();
    return kInfo;
}

void RegisterTestClasses() {
    // Built without Creatable(), which lets a description name a known class that the reader must
    // refuse to create.
    static const TClassInfo kAbstractInfo =
        TClassBuilder<TComponent>("TTestAbstract", &TComponent::StaticClass()).Build();
    RegisterClass(TTestRoot::StaticClass());
    RegisterClass(TTestControl::StaticClass());
    RegisterClass(TTestGadget::StaticClass());
    RegisterClass(kAbstractInfo);
}

}  // namespace scrollview
