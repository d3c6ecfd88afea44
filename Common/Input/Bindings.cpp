/*
 * Holds the built-in input bindings as constant tables that pair an action number with a binding
 * string. Hotkeys and mouse bindings have one table each, and the keyboard has two complete
 * alternative tables, of which GameKeyBindings picks one by scheme number. The entries common to
 * both keyboard tables are written once as macros and expanded into each, so a change there
 * affects both schemes. The strings are raw literals, so each backslash in them is a real
 * character of the binding.
 */
#include "Input/Bindings.h"

#include <iterator>

namespace input {

// Entries are not sorted by number, so an action has to be found by its number and not by its
// position.
const BindingDef DefaultHotkeys[6] = {
    {100, LR"(^_CTRL+/Q)"},  // quit
    {101, LR"(^_ALT+\ENTER)"},  // full screen or window
    {104, LR"(^\F5)"},
    {102, LR"(^_CTRL+\T)"},
    {103, LR"(^_CTRL+\L)"},
    {105, LR"(^_CTRL+_SHIFT+\S)"},
};

// Two numbers can share one string: 108 and 110 are bound alike, and so are 109 and 111. A change
// to one of a pair doesn't carry over to the other.
const BindingDef GameMouseBindings[15] = {
    {108, LR"(^\MBTN0|!\JBUTTON5)"},
    {106, LR"(^\DBLCLICK0)"},
    {107, LR"(^_SHIFT+\DBLCLICK0)"},
    {109, LR"(^_SHIFT+\MBTN0)"},
    {110, LR"(^\MBTN0|!\JBUTTON5)"},
    {111, LR"(^_SHIFT+\MBTN0)"},
    {113, LR"(!_MBTN0|^_SHIFT+_MBTN0|!JBUTTON5)"},
    {112, LR"(!/MBTN0|^_SHIFT+/MBTN0|!/JBUTTON5)"},
    {114, LR"(^\MBTN1|!\JBUTTON7)"},
    {115, LR"(^_SHIFT+\MBTN1)"},
    {163, LR"(^_CTRL+\MBTN0)"},
    {164, LR"(^_CTRL+_MBTN0)"},
    {165, LR"(^_CTRL+/MBTN0|^_MBTN0+/CTRL)"},
    {200, LR"(!\JBUTTON0)"},
    {201, LR"(!\JBUTTON1)"},
};

// The entries both keyboard schemes share come in the same order; the schemes differ in the digits
// (loose in scheme 0, exact in scheme 1) and in the letters of the order buttons.
#define INPUT_ASSIGN_GROUP_KEYS                                                                           \
  {132, LR"(^_CTRL+\0)"}, {123, LR"(^_CTRL+\1)"}, {124, LR"(^_CTRL+\2)"}, {125, LR"(^_CTRL+\3)"},              \
      {126, LR"(^_CTRL+\4)"}, {127, LR"(^_CTRL+\5)"}, {128, LR"(^_CTRL+\6)"}, {129, LR"(^_CTRL+\7)"},          \
      {130, LR"(^_CTRL+\8)"}, {131, LR"(^_CTRL+\9)"}
// The list ends without a comma, so each use has to add its own. A // comment inside would swallow
// the following lines, because they are joined by the trailing backslashes first.
#define INPUT_CAMERA_AND_VIEW_KEYS                                                                          \
  {152, LR"(^_SHIFT+\F10)"}, {143, LR"(^_SHIFT+\F1)"}, {144, LR"(^_SHIFT+\F2)"}, {145, LR"(^_SHIFT+\F3)"},     \
      {146, LR"(^_SHIFT+\F4)"}, {147, LR"(^_SHIFT+\F5)"}, {148, LR"(^_SHIFT+\F6)"}, {149, LR"(^_SHIFT+\F7)"}, \
      {150, LR"(^_SHIFT+\F8)"}, {151, LR"(^_SHIFT+\F9)"}, {162, LR"(^\F10)"}, {153, LR"(^\F1)"},             \
      {154, LR"(^\F2)"}, {155, LR"(^\F3)"}, {156, LR"(^\F4)"}, {157, LR"(^\F5)"}, {158, LR"(^\F6)"},          \
      {159, LR"(^\F7)"}, {160, LR"(^\F8)"}, {161, LR"(^\F9)"}, {118, LR"(^\SPACE|!\JBUTTON8)"},              \
      {120, LR"(^_CTRL+\P)"}, {119, LR"(^_CTRL+\G)"}, {122, LR"(!\ESCAPE|!\JBUTTON9)"},                      \
      {175, LR"(^_CTRL+_MBTN1|!_MBTN2)"}, {176, LR"(^_CTRL+\MBTN1|!\MBTN2)"},                                 \
      {177, LR"(^_CTRL+/MBTN1|!/MBTN1|!/MBTN2)"}, {174, LR"(^AXISZ|^_CTRL+AXISZ|!_JBUTTON6)"},               \
      {166, LR"(!\LEFT|!\JPOV270)"}, {167, LR"(!/LEFT|!/JPOV270)"}, {168, LR"(!\RIGHT|!\JPOV90)"},           \
      {169, LR"(!/RIGHT|!/JPOV90)"}, {170, LR"(!\UP|!\JPOV0)"}, {171, LR"(!/UP|!/JPOV0)"},                   \
      {172, LR"(!\DOWN|!\JPOV180)"}, {173, LR"(!/DOWN|!/JPOV180)"}
#define INPUT_LAST_KEYS                                                                                       \
  {203, LR"(!\`)"}, {198, LR"(^JOYLX|^JOYLY|^JOYLX+JOYLY)"}, {199, LR"(!_JBUTTON4)"},                         \
      {204, LR"(^_CTRL+\C)"}, {205, LR"(^_CTRL+\V)"}

// Entry 116 exists in this scheme alone, which accounts for the one extra: 1 + 10 + 10 + 36 + 14 +
// 5 = 76. The size is written out, so a surplus entry won't compile, but a missing one would leave
// a zeroed entry at the end that is still counted.
const BindingDef GameKeyBindings0[76] = {
    {116, LR"(!/SHIFT)"},
    INPUT_ASSIGN_GROUP_KEYS,
    {142, LR"(!\0)"}, {133, LR"(!\1)"}, {134, LR"(!\2)"}, {135, LR"(!\3)"}, {136, LR"(!\4)"},
    {137, LR"(!\5)"}, {138, LR"(!\6)"}, {139, LR"(!\7)"}, {140, LR"(!\8)"}, {141, LR"(!\9)"},
    INPUT_CAMERA_AND_VIEW_KEYS,
    {180, LR"(^\Q)"}, {181, LR"(^\W)"}, {182, LR"(^\E)"}, {184, LR"(^\R)"}, {189, LR"(^\A)"},
    {183, LR"(^\S)"}, {196, LR"(^\D)"}, {197, LR"(^\F)"}, {195, LR"(^\U)"}, {190, LR"(^\Z)"},
    {192, LR"(^\X)"}, {191, LR"(^\C)"}, {194, LR"(^\V)"}, {193, LR"(^\G)"},
    INPUT_LAST_KEYS,
};

// The same 14 order numbers appear as in scheme 0, on other letters and in a slightly different
// order; C, for example, is 191 there and 194 here.
const BindingDef GameKeyBindings1[75] = {
    INPUT_ASSIGN_GROUP_KEYS,
    {142, LR"(^\0)"}, {133, LR"(^\1)"}, {134, LR"(^\2)"}, {135, LR"(^\3)"}, {136, LR"(^\4)"},
    {137, LR"(^\5)"}, {138, LR"(^\6)"}, {139, LR"(^\7)"}, {140, LR"(^\8)"}, {141, LR"(^\9)"},
    INPUT_CAMERA_AND_VIEW_KEYS,
    {180, LR"(^\M)"}, {181, LR"(^\F)"}, {182, LR"(^\A)"}, {184, LR"(^\R)"}, {189, LR"(^\H)"},
    {183, LR"(^\G)"}, {196, LR"(^\S)"}, {197, LR"(^\E)"}, {190, LR"(^\I)"}, {192, LR"(^\D)"},
    {191, LR"(^\O)"}, {194, LR"(^\C)"}, {195, LR"(^\U)"}, {193, LR"(^\P)"},
    INPUT_LAST_KEYS,
};

#undef INPUT_ASSIGN_GROUP_KEYS
#undef INPUT_CAMERA_AND_VIEW_KEYS
#undef INPUT_LAST_KEYS

// Any scheme other than 1, negative values included, falls back to scheme 0. The count is set on
// both paths, since the returned pointer no longer carries the table's size. The table is static,
// so the caller must not free it.
const BindingDef* GameKeyBindings(int scheme, std::size_t& count) {
  if (scheme == 1) {
    count = std::size(GameKeyBindings1);
    return GameKeyBindings1;
  }
  count = std::size(GameKeyBindings0);
  return GameKeyBindings0;
}

}  // namespace input
