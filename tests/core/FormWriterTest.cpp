// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include <scrollview/FormReader.h>
#include <scrollview/FormWriter.h>
#include "TestClasses.h"

using namespace scrollview;

namespace {
// Checks the text that WriteComponent makes of a component tree, both against literal strings and
// by feeding it back through ReadComponent. A test builds a TTestRoot on the stack, hangs
// heap-allocated components on it, mostly through AddControl, sets properties and writes the root.
// The two round-trip tests read that text into a fresh root and hand both trees to ExpectSameTree,
// which pairs components by name. SetUp registers the test classes before any test body runs.
class FormWriterTest : public ::testing::Test {
protected:
    void SetUp() override { RegisterTestClasses(); }
};

// Owner and parent are set separately: the constructor argument makes Root the owner, while Parent
// may be null, a sibling or even a component of another tree. The tests never delete the returned
// pointer themselves.
TTestControl* AddControl(TTestRoot& Root, const std::string& Name, TComponent* Parent) {
    auto* control = new TTestControl(&Root);
    control->SetName(Name);
    control->SetParentComponent(Parent);
    return control;
}

TEST_F(FormWriterTest, WritesNonDefaultValuesNestedByParentWithTwoSpaceIndent) {
    TTestRoot root;
    root.SetName("Form1");
    root.SetLeft(0);  // equal to its zero start, but Left has no default
    root.SetColor(TTestRoot::clBtnFace);
    root.SetCaption("Form1");
    root.SetTag(-5);
    root.SetOnCreate(MakeNotifyEvent<&TTestRoot::FormCreate>(&root));

    // Owner order: Label1, Gadget1, Panel1; Label1 still nests in Panel1.
    TTestControl* label = AddControl(root, "Label1", nullptr);
    // The gadget is given no parent at all, so its place directly under the root in the expected
    // text comes from ownership alone.
    auto* gadget = new TTestGadget(&root);
    gadget->SetName("Gadget1");
    gadget->SetInterval(1000);  // the default
    TTestControl* panel = AddControl(root, "Panel1", &root);
    label->SetParentComponent(panel);
    label->SetLeft(3);
    label->SetWidth(75);
    label->SetCaption("It's");
    label->SetOnClick(MakeNotifyEvent<&TTestRoot::ButtonClick>(&root));
    TTestRoot other;  // a handler on another object cannot be named: not written
    panel->SetOnClick(MakeNotifyEvent<&TTestRoot::ButtonClick>(&other));
    panel->SetEnabled(false);

    // Property lines do not follow the order of the setter calls: Tag is set after Caption but
    // printed before Color. Panel1 shows "Left = 0" although nothing set it, because Left has no
    // default to be compared with, while its untouched Width is left out.
    EXPECT_EQ(WriteComponent(root),
              "object Form1: TTestRoot\n"
              "  Left = 0\n"
              "  Tag = -5\n"
              "  Color = clBtnFace\n"
              "  Caption = 'Form1'\n"
              "  OnCreate = FormCreate\n"
              "  object Gadget1: TTestGadget\n"
              "  end\n"
              "  object Panel1: TTestControl\n"
              "    Left = 0\n"
              "    Enabled = False\n"
              "    object Label1: TTestControl\n"
              "      Left = 3\n"
              "      Width = 75\n"
              "      Caption = 'It''s'\n"
              "      OnClick = ButtonClick\n"
              "    end\n"
              "  end\n"
              "end\n");
}

TEST_F(FormWriterTest, IntegersWithoutAMatchingIdentAreWrittenInDecimal) {
    TTestRoot root;
    root.SetName("R");
    root.SetColor(TTestRoot::clRed);
    // The two leading spaces and the newline make this match a whole property line, so a longer
    // value that merely starts with clRed would not pass.
    EXPECT_NE(WriteComponent(root).find("  Color = clRed\n"), std::string::npos);
    root.SetColor(256);
    EXPECT_NE(WriteComponent(root).find("  Color = 256\n"), std::string::npos);
}

TEST_F(FormWriterTest, ComponentsWhoseParentChainMissesTheRootNestUnderTheRoot) {
    TTestRoot root;
    root.SetName("R");
    TTestControl* a = AddControl(root, "A", nullptr);
    TTestControl* b = AddControl(root, "B", a);
    a->SetParentComponent(b);  // a cycle never reaches the root
    TTestRoot stranger;
    AddControl(root, "C", &stranger);
    AddControl(root, "", &root);  // no name: cannot be written

    std::string text = WriteComponent(root);
    // The newline followed by exactly two spaces pins the depth: a control nested one level deeper
    // would be indented by four and not be found. A and B must therefore be siblings although each
    // names the other as parent.
    EXPECT_NE(text.find("\n  object A: TTestControl\n    Left = 0\n  end\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\n  object B: TTestControl\n    Left = 0\n  end\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\n  object C: TTestControl\n    Left = 0\n  end\n"), std::string::npos) << text;
    // A control with an empty name would be written as "object : TTestControl", which is what this
    // looks for.
    EXPECT_EQ(text.find("object :"), std::string::npos) << text;
}

// Every published value of every component of `Copy` equals the original's,
// with handlers bound to the copy's root.
void ExpectSameTree(const TTestRoot& Original, const TTestRoot& Copy) {
    EXPECT_EQ(Copy.Name(), Original.Name());
    ASSERT_EQ(Copy.ComponentCount(), Original.ComponentCount());
    // An ASSERT inside this lambda returns from the lambda only, so the comparison goes on with
    // the next component after a class mismatch.
    auto expectSameProps = [&](const TComponent& A, const TComponent& B) {
        // Class descriptions are compared by address. The loop below reads both objects through
        // A's property list, which is only valid when the classes are the same.
        ASSERT_EQ(&A.ClassType(), &B.ClassType()) << A.Name();
        for (const TPropInfo* prop : A.ClassType().AllProps()) {
            SCOPED_TRACE(A.Name() + "." + prop->Name);
            TPropValue va = prop->Get(A), vb = prop->Get(B);
            // Whole events cannot be compared, since each is bound to an object of its own tree.
            // The code pointers must match and the copy's target must be the copy's root.
            if (prop->Kind == TPropKind::kEvent) {
                auto ea = std::get<TNotifyEvent>(va), eb = std::get<TNotifyEvent>(vb);
                EXPECT_EQ(ea.Code, eb.Code);
                if (eb.Code) {
                    EXPECT_EQ(eb.Object, &Copy);
                }
            } else {
                EXPECT_TRUE(va == vb);
            }
        }
    };
    expectSameProps(Original, Copy);
    for (int i = 0; i < Original.ComponentCount(); ++i) {
        const TComponent* a = Original.Components(i);
        // Looked up by name, not by index: the text is ordered by nesting, so the copy may own its
        // components in a different order.
        const TComponent* b = Copy.FindComponent(a->Name());
        ASSERT_NE(b, nullptr) << a->Name();
        EXPECT_EQ(b->Owner(), &Copy);
        const TComponent* pa = a->GetParentComponent();
        const TComponent* pb = b->GetParentComponent();
        // No parent and the root as parent count as equal, because both are written directly under
        // the root and the text cannot tell them apart.
        if (pa == &Original || pa == nullptr) {
            EXPECT_TRUE(pb == &Copy || pb == nullptr) << a->Name();
        } else {
            ASSERT_NE(pb, nullptr) << a->Name();
            EXPECT_EQ(pb->Name(), pa->Name());
        }
        expectSameProps(*a, *b);
    }
}

TEST_F(FormWriterTest, ReadingWhatWasWrittenReproducesTheTree) {
    TTestRoot original;
    original.SetName("Form1");
    original.SetLeft(INT32_MIN);
    original.SetTag(INT64_MIN);
    original.SetColor(12345);
    original.SetVisible(false);
    // Mixes quotes, control characters, valid UTF-8 and a lone 0xFF byte that is not UTF-8. The
    // NUL is appended as a separate string because a literal passed as a C string would end there.
    original.SetCaption(std::string("'q' \x01\ttab\r\n\x7F end'' caf\xC3\xA9 \xFF") + std::string(1, '\0') + "x");
    original.SetFontStyle({"fsItalic", "fsBold"});
    original.SetOnCreate(MakeNotifyEvent<&TTestRoot::ButtonClick>(&original));
    TTestControl* panel = AddControl(original, "Panel1", &original);
    panel->SetWidth(INT16_MAX);
    TTestControl* inner = AddControl(original, "Inner", panel);
    TTestControl* label = AddControl(original, "Label1", inner);
    // Must come back as these three characters, not as the character with code 13.
    label->SetCaption("#13");
    label->SetOnClick(MakeNotifyEvent<&TTestRoot::FormCreate>(&original));
    auto* gadget = new TTestGadget(&original);
    gadget->SetName("Gadget1");
    gadget->SetInterval(0);
    gadget->SetOnTimer(MakeNotifyEvent<&TTestRoot::FormCreate>(&original));

    std::string text = WriteComponent(original);
    TTestRoot copy;
    ReadComponent(copy, text, "written");
    ExpectSameTree(original, copy);
    EXPECT_EQ(copy.Label1, copy.FindComponent("Label1"));
    EXPECT_EQ(copy.Label1->GetParentComponent(), copy.FindComponent("Inner"));
    // Writing the copy again also catches differences in component order, which the lookup by name
    // above would miss.
    EXPECT_EQ(WriteComponent(copy), text);
}

TEST_F(FormWriterTest, ReadThenWriteIsStableForAHandWrittenForm) {
    const char* text =
        "object Main: TTestRoot\n"
        "  Left = 1\n"
        "  Caption = 'a'#13'b'#8364\n"
        "  Font.Style = [fsUnderline]\n"
        "  object Panel1: TTestControl\n"
        "    Left = 2\n"
        "    Caption = #39\n"
        "  end\n"
        "end\n";
    TTestRoot first;
    ReadComponent(first, text, "f");
    std::string written = WriteComponent(first);
    // The spelling changes on the first pass: #8364 becomes the three UTF-8 bytes of the euro sign
    // inside the quotes, and #39 becomes a doubled quote within quotes. Only the meaning has to
    // survive, so the trees are compared below.
    EXPECT_EQ(written,
              "object Main: TTestRoot\n"
              "  Left = 1\n"
              "  Caption = 'a'#13'b\xE2\x82\xAC'\n"
              "  Font.Style = [fsUnderline]\n"
              "  object Panel1: TTestControl\n"
              "    Left = 2\n"
              "    Caption = ''''\n"
              "  end\n"
              "end\n");
    TTestRoot second;
    ReadComponent(second, written, "f");
    ExpectSameTree(first, second);
}
}  // namespace
