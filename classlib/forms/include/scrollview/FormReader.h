// SPDX-License-Identifier: MIT
#pragma once
#include <string>

namespace scrollview {

class TComponent;

// Builds a component tree from a form description:
//
//   object Form1: TForm1
//     Caption = 'Form1'
//     Font.Height = -11
//     OnCreate = FormCreate
//     object Label1: TLabel
//       Left = 388
//     end
//   end
//
// The outer block describes `Root` itself (its class must match); nested blocks
// create components by class name, owned by the root and nested in their
// enclosing block, and bind them to the root's published field of that name.
// Event values name the root's published methods. `Source` names the text in
// messages. Anything malformed raises EReadError naming the line and the fault.
void ReadComponent(TComponent& Root, const std::string& Text, const std::string& Source);

}  // namespace scrollview
