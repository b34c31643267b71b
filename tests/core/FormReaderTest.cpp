// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <string>

#include <scrollview/Exception.h>
#include <scrollview/FormReader.h>
#include "TestClasses.h"

using namespace scrollview;

namespace {
class FormReaderTest : public ::testing::Test {
protected:
    // The reader creates nested objects from classes registered by name. GoogleTest runs SetUp
    // before every test, so RegisterTestClasses has to bear repeated calls in one process.
    void SetUp() override { RegisterTestClasses(); }
};

// Blocks follow 'object' and 'end', not indentation: Label1's lines stand at odd depths, and the
// 'end' after its OnClick closes it, making Label2 its sibling inside Panel1. In a string, a
// doubled quote is one quote, #n is a character by number, and adjoining pieces join into one
// value.
const char* const kGoodForm = R"(object Main: TTestRoot
  Left = -455
  Tag = 9223372036854775807
  Color = clBtnFace
  Visible = False
  Caption = 'It''s '#13#10'ok'#8364' '
  Font.Style = [fsBold, fsUnderline]
  OnCreate = FormCreate
  object Panel1: TTestControl
    Left = 10
      object Label1: TTestControl
    Left = +7
    Width = -32768
    Caption = 'Größe'
    OnClick = ButtonClick
    end
    object Label2: TTestControl
      Enabled = False
      Caption = ''
    end
  end
  object Gadget1: TTestGadget
    Interval = 4294967295
    OnTimer = FormCreate
  end
end
)";

TEST_F(FormReaderTest, ReadsValuesOfEveryKindIntoTheRoot) {
    TTestRoot root;
    ReadComponent(root, kGoodForm, "Main.form");
    EXPECT_EQ(root.Name(), "Main");
    EXPECT_EQ(root.Left(), -455);
    EXPECT_EQ(root.Tag(), INT64_MAX);
    EXPECT_EQ(root.Color(), TTestRoot::clBtnFace);
    EXPECT_FALSE(root.Visible());
    // #13#10 became CR LF and #8364 (U+20AC) its three UTF-8 bytes; the last piece keeps its
    // blank.
    EXPECT_EQ(root.Caption(), "It's \r\nok\xE2\x82\xAC ");
    EXPECT_EQ(root.FontStyle(), (TSetValue{"fsBold", "fsUnderline"}));
    EXPECT_EQ(root.OnCreate(), MakeNotifyEvent<&TTestRoot::FormCreate>(&root));
}

TEST_F(FormReaderTest, CreatesNestedComponentsOwnedByTheRootAndNestedInTheirBlock) {
    TTestRoot root;
    ReadComponent(root, kGoodForm, "Main.form");
    // Four, though only Panel1 and Gadget1 stand directly under the root: the reader makes the
    // root own nested objects too. FindComponent looks through directly owned components alone, so
    // this is what lets the root find the labels by name.
    ASSERT_EQ(root.ComponentCount(), 4);
    for (int i = 0; i < root.ComponentCount(); ++i) EXPECT_EQ(root.Components(i)->Owner(), &root);

    // Fields bound by name; Label2 has no field and is found by name only.
    ASSERT_NE(root.Panel1, nullptr);
    ASSERT_NE(root.Label1, nullptr);
    ASSERT_NE(root.Gadget1, nullptr);
    EXPECT_EQ(root.FindComponent("Panel1"), root.Panel1);
    EXPECT_EQ(root.FindComponent("Label1"), root.Label1);
    auto* label2 = dynamic_cast<TTestControl*>(root.FindComponent("Label2"));
    ASSERT_NE(label2, nullptr);

    EXPECT_EQ(root.Panel1->GetParentComponent(), &root);
    // Ownership is flat, but the parent follows the block: both labels sit in Panel1.
    EXPECT_EQ(root.Label1->GetParentComponent(), root.Panel1);
    EXPECT_EQ(label2->GetParentComponent(), root.Panel1);

    EXPECT_EQ(root.Panel1->Left(), 10);
    EXPECT_EQ(root.Label1->Left(), 7);
    EXPECT_EQ(root.Label1->Width(), -32768);
    // The literal is split because a hex escape takes in all hex digits that follow: joined, \x9F
    // would swallow the e.
    EXPECT_EQ(root.Label1->Caption(),
              "Gr\xC3\xB6\xC3\x9F"
              "e");
    // The form gives Label1 no Enabled, so the value from its construction stands.
    EXPECT_TRUE(root.Label1->Enabled());
    EXPECT_FALSE(label2->Enabled());
    EXPECT_EQ(root.Gadget1->Interval(), 4294967295u);
}

TEST_F(FormReaderTest, HandlersAreBoundToTheRootAndCallable) {
    TTestRoot root;
    ReadComponent(root, kGoodForm, "Main.form");
    // Each event is raised with a different sender, which shows that the sender is passed on
    // unchanged, null included.
    RaiseNotifyEvent(root.Label1->OnClick(), root.Label1);
    RaiseNotifyEvent(root.Gadget1->OnTimer(), nullptr);
    RaiseNotifyEvent(root.OnCreate(), &root);
    ASSERT_EQ(root.Calls.size(), 3u);
    EXPECT_EQ(root.Calls[0], std::make_pair(std::string("ButtonClick"), static_cast<TObject*>(root.Label1)));
    EXPECT_EQ(root.Calls[1], std::make_pair(std::string("FormCreate"), static_cast<TObject*>(nullptr)));
    EXPECT_EQ(root.Calls[2], std::make_pair(std::string("FormCreate"), static_cast<TObject*>(&root)));
    // Panel1 has no OnClick line, and an unassigned event tests false.
    EXPECT_FALSE(root.Panel1->OnClick());
}

TEST_F(FormReaderTest, AcceptsFreeLayoutAndCrLfLineEnds) {
    TTestRoot root;
    // Line ends count as plain white space: two properties share a line, the colon stands with and
    // without blanks, and the text stops without a newline.
    ReadComponent(root, "object R:TTestRoot\r\nLeft=1 Caption='a'\r\n\tobject Panel1 : TTestControl end end", "x");
    EXPECT_EQ(root.Name(), "R");
    EXPECT_EQ(root.Left(), 1);
    EXPECT_EQ(root.Caption(), "a");
    ASSERT_NE(root.Panel1, nullptr);
}

struct TBadCase {
    const char* Text;
    const char* Message;  // expected substring of the error
};

const TBadCase kBadCases[] = {
    {"", "f:1: 'object' expected"},
    {"end", "f:1: unexpected 'end' ('object' expected)"},
    {"object R: TOther\nend", "f:1: root class TOther does not match TTestRoot"},
    {"object R: TTestRoot\n  Left = 1\n", "f:3: 'end' expected"},
    {"object R: TTestRoot\nend\nend", "f:3: text after the final 'end'"},
    {"object R: TTestRoot\nend\nobject", "f:3: text after the final 'end'"},
    {"object R TTestRoot\nend", "f:1: unexpected 'TTestRoot' (':' expected)"},
    {"object : TTestRoot\nend", "f:1: unexpected ':' (a component name expected)"},
    {"object R: TTestRoot\n  = 5\nend", "f:2: unexpected '=' (a property, 'object' or 'end' expected)"},
    {"object R: TTestRoot\n  object X: TFoo\n  end\nend", "f:2: unknown class 'TFoo'"},
    {"object R: TTestRoot\n  object X: TTestAbstract\n  end\nend",
     "f:2: class TTestAbstract cannot be created by name"},
    {"object R: TTestRoot\n\n  object X: TTestControl\n    Foo = 1\n  end\nend",
     "f:4: unknown property 'Foo' of TTestControl"},
    {"object R: TTestRoot\n  Gadget1.Interval = 1\nend", "f:2: unknown property 'Gadget1.Interval' of TTestRoot"},
    {"object R: TTestRoot\n  OnCreate = Foo\nend", "f:2: unknown handler 'Foo'"},
    {"object R: TTestRoot\n  OnCreate = 'FormCreate'\nend",
     "f:2: bad value 'FormCreate' for OnCreate (expected a handler name)"},
    {"object R: TTestRoot\n  Left = x\nend", "f:2: bad value 'x' for Left (expected an integer)"},
    {"object R: TTestRoot\n  Left = '1'\nend", "f:2: bad value '1' for Left (expected an integer)"},
    {"object R: TTestRoot\n  Left = 99999999999\nend", "f:2: integer 99999999999 out of range for Left"},
    {"object R: TTestRoot\n  Left = -2147483649\nend", "f:2: integer -2147483649 out of range for Left"},
    {"object R: TTestRoot\n  Tag = 9223372036854775808\nend", "f:2: integer 9223372036854775808 out of range for Tag"},
    {"object R: TTestRoot\n  Left =\nend", "f:3: bad value 'end' for Left (expected an integer)"},
    {"object R: TTestRoot\n  Left =", "f:2: value for Left expected"},
    {"object R: TTestRoot\n  Left 5\nend", "f:2: unexpected '5' ('=' expected)"},
    {"object R: TTestRoot\n  Left = 12ab\nend", "f:2: bad number '12a'"},
    {"object R: TTestRoot\n  Visible = 1\nend", "f:2: bad value '1' for Visible (expected True or False)"},
    {"object R: TTestRoot\n  Visible = true\nend", "f:2: bad value 'true' for Visible (expected True or False)"},
    {"object R: TTestRoot\n  Caption = Form1\nend", "f:2: bad value 'Form1' for Caption (expected a string)"},
    {"object R: TTestRoot\n  Caption = 'Form1\nend", "f:2: unterminated string"},
    {"object R: TTestRoot\n  Caption = 'it''s", "f:2: unterminated string"},
    {"object R: TTestRoot\n  Caption = 'a'#\nend", "f:2: bad character code '#'"},
    {"object R: TTestRoot\n  Caption = #1114112\nend", "f:2: bad character code '#1114112'"},
    {"object R: TTestRoot\n  Caption = #55296\nend", "f:2: bad character code '#55296'"},
    {"object R: TTestRoot\n  Font.Style = fsBold\nend", "f:2: bad value 'fsBold' for Font.Style (expected a set)"},
    {"object R: TTestRoot\n  Font.Style = [fsBold, fsWide]\nend", "f:2: unknown element 'fsWide' of Font.Style"},
    {"object R: TTestRoot\n  Font.Style = [fsBold fsItalic]\nend", "f:2: unexpected 'fsItalic' (',' or ']' expected)"},
    {"object R: TTestRoot\n  Font.Style = [fsBold,]\nend", "f:2: unexpected ']' (a set element expected)"},
    {"object R: TTestRoot\n  Font.Style = [fsBold", "f:2: ',' or ']' expected"},
    {"object R: TTestRoot\n  Left = 1 %\nend", "f:2: bad character '%'"},
    {"object R: TTestRoot\n  Left = 1 \x01\nend", "f:2: bad character #1"},
    {"object R: TTestRoot\n  object A: TTestGadget\n  end\n  object A: TTestControl\n  end\nend",
     "f:4: duplicate component name 'A'"},
    {"object R: TTestRoot\n  object Gadget1: TTestControl\n  end\nend",
     "f:2: field 'Gadget1' of TTestRoot cannot hold a TTestControl"},
    {"object R: TTestRoot\n  object A.B: TTestControl\n  end\nend", "f:2: bad component name 'A.B'"},
    {"object R: TTestRoot\n  object A: TTestControl\n  end\n", "f:4: 'end' expected"},
};

TEST_F(FormReaderTest, MalformedInputRaisesReadErrorNamingLineAndFault) {
    for (const TBadCase& c : kBadCases) {
        SCOPED_TRACE(c.Text);
        // A new root for each text, since a failed read leaves its components behind and a later
        // text could clash with their names.
        TTestRoot root;
        try {
            ReadComponent(root, c.Text, "f");
            ADD_FAILURE() << "no error raised";
        } catch (const EReadError& e) {
            EXPECT_NE(e.Message().find(c.Message), std::string::npos) << "message: " << e.Message();
        }
    }
}

TEST_F(FormReaderTest, ComponentsCreatedBeforeAnErrorStayOwnedByTheRoot) {
    TTestRoot root;
    const char* text =
        "object R: TTestRoot\n  object Panel1: TTestControl\n    object Label1: TTestControl\n"
        "      Left = oops\n    end\n  end\nend";
    EXPECT_THROW(ReadComponent(root, text, "f"), EReadError);
    // Nothing is rolled back: Label1 is owned, bound to its field and has its parent even though
    // its own Left failed. The list keeps the order in which the objects were read.
    ASSERT_EQ(root.ComponentCount(), 2);
    EXPECT_EQ(root.Panel1, root.Components(0));
    EXPECT_EQ(root.Label1, root.Components(1));
    EXPECT_EQ(root.Label1->GetParentComponent(), root.Panel1);
    // The root releases them; LSan in the sanitizer build reports any leak.
}

// Levels counts the root, so Levels - 1 children are written, each inside the one before:
// Nested(3) gives R, C1 and C2, then three 'end' lines. The running number keeps the names
// distinct, as a repeated name is an error of its own. With one object per line, level n stands on
// line n.
std::string Nested(int Levels) {
    std::string text = "object R: TTestRoot\n";
    for (int i = 1; i < Levels; ++i) text += "object C" + std::to_string(i) + ": TTestControl\n";
    for (int i = 0; i < Levels; ++i) text += "end\n";
    return text;
}

TEST_F(FormReaderTest, NestingIsCappedAtSixtyFourLevels) {
    TTestRoot deepest;
    ReadComponent(deepest, Nested(64), "f");
    // The root takes the first of the 64 levels and does not own itself, which leaves 63.
    EXPECT_EQ(deepest.ComponentCount(), 63);

    TTestRoot tooDeep;
    try {
        ReadComponent(tooDeep, Nested(65), "f");
        ADD_FAILURE() << "no error raised";
    } catch (const EReadError& e) {
        EXPECT_NE(e.Message().find("f:65: objects nested deeper than 64 levels"), std::string::npos) << e.Message();
    }

    TTestRoot hostile;  // far deeper than the stack would bear without the cap
    // This holds only if the depth is checked before each descent; a check made after the nested
    // blocks are read would come too late.
    EXPECT_THROW(ReadComponent(hostile, Nested(200000), "f"), EReadError);
}
}  // namespace
