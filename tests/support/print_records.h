// How a failed comparison shows the records the tests compare whole: each field by name, texts
// quoted and escaped as gtest prints strings (GBK bytes as \x escapes). gtest finds these by
// argument-dependent lookup; include this header in every test file that compares such a record.
#pragma once

#include <gtest/gtest.h>

#include <ostream>

#include "engine/collection_run.h"
#include "engine/ports.h"
#include "openplatform/credentials.h"

namespace kestrune {

inline void PrintTo(const ItemRow& row, std::ostream* os) {
  *os << "{title " << ::testing::PrintToString(row.title) << ", price "
      << ::testing::PrintToString(row.price) << ", address "
      << ::testing::PrintToString(row.address) << ", id " << ::testing::PrintToString(row.id)
      << "}";
}

inline void PrintTo(const FailedItem& item, std::ostream* os) {
  *os << "{item " << item.itemNumber << ", ";
  PrintTo(item.row, os);
  *os << "}";
}

inline void PrintTo(const CredentialPair& pair, std::ostream* os) {
  *os << "{key " << ::testing::PrintToString(pair.appKey) << ", secret "
      << ::testing::PrintToString(pair.appSecret) << "}";
}

}  // namespace kestrune
