#pragma once
// The four archives every data file is written and read with, for headers that only name them.

namespace boost {
namespace archive {
class xml_woarchive;
class binary_oarchive;
}  // namespace archive
}  // namespace boost

namespace common {
class binary_iarchive;  // the checked binary reader of all binary data files
class xml_wiarchive;    // the checked XML reader of all XML data files
}  // namespace common
