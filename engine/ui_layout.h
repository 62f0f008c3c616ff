#pragma once
// Layout controllers: components that write RectTransform fields from
// preferred sizes. They run in UISystem's layout pass each frame (see ui.h)
// and whenever code asks for RebuildLayoutNow on a subtree.
#include "engine/ui_graphics.h"

namespace sy {

enum class FitMode { Unconstrained, PreferredSize };

// Preferred size of a node: the largest of its layout elements' (a Text, a
// HorizontalLayoutGroup); 0 for a node without one.
float PreferredWidth(const Node& node);
float PreferredHeight(const Node& node);

// Sizes its own rect to the node's preferred size along the chosen axes, so a
// label (or a row) is exactly as wide as its content.
class ContentSizeFitter : public Component {
 public:
  FitMode horizontalFit = FitMode::Unconstrained;
  FitMode verticalFit = FitMode::Unconstrained;
  static void Describe(TypeBuilder<ContentSizeFitter>& t);

  void OnEnable() override;
  void OnDisable() override;
  void Apply();
};

// Places the active children with a RectTransform in a row, left to right.
class HorizontalLayoutGroup : public Component {
 public:
  float paddingLeft = 0, paddingRight = 0, paddingTop = 0, paddingBottom = 0;
  float spacing = 0;
  // Where the row sits when narrower than the rect, and where each child sits
  // vertically within the padded height.
  TextAnchor childAlignment = TextAnchor::UpperLeft;
  bool childControlWidth = false;   // width := the child's preferred width
  bool childControlHeight = false;  // height := the padded height
  static void Describe(TypeBuilder<HorizontalLayoutGroup>& t);

  void OnEnable() override;
  void OnDisable() override;
  void Apply();
  // Padding plus the children's widths (preferred when controlled, else their
  // current rect widths) and the spacing between them.
  float preferredWidth() const;
  float preferredHeight() const;
};

// Runs the layout controllers of `root` and its active descendants now:
// content size fitters deepest first, then layout groups from the top down.
// Rects then reflect the current content (e.g. a label's new text).
void RebuildLayoutNow(Node& root);

}  // namespace sy

SY_ENUM_NAMES(sy::FitMode, "Unconstrained", "PreferredSize");
