#pragma once
// Boost's implementation file of the serializer map has no include guard: the two archives of ours
// that instantiate it include it through here, so that both may share one translation unit.
#include <boost/archive/impl/archive_serializer_map.ipp>
