#pragma once
// Archive forms of the GUI's value records: written without class information and never tracked,
// so an archive holds just their fields.
#include <boost/serialization/level.hpp>
#include <boost/serialization/nvp.hpp>
#include <boost/serialization/tracking.hpp>

#include "Gui/GuiTypes.h"

BOOST_CLASS_IMPLEMENTATION(gui::Size, boost::serialization::object_serializable)
BOOST_CLASS_TRACKING(gui::Size, boost::serialization::track_never)
BOOST_CLASS_IMPLEMENTATION(gui::Rect, boost::serialization::object_serializable)
BOOST_CLASS_TRACKING(gui::Rect, boost::serialization::track_never)

namespace gui {

template <class Archive>
void serialize(Archive& ar, Size& size, const unsigned int) {
  ar& boost::serialization::make_nvp("CX", size.cx);
  ar& boost::serialization::make_nvp("CY", size.cy);
}

template <class Archive>
void serialize(Archive& ar, Rect& rect, const unsigned int) {
  ar& boost::serialization::make_nvp("Left", rect.left);
  ar& boost::serialization::make_nvp("Top", rect.top);
  ar& boost::serialization::make_nvp("Right", rect.right);
  ar& boost::serialization::make_nvp("Bottom", rect.bottom);
}

}  // namespace gui
