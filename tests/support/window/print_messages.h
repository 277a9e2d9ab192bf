// How a failed comparison shows a message the window put up (UserDialogs::Message): title and
// text as UTF-8, quoted and escaped as gtest prints strings.
#pragma once

#include <gtest/gtest.h>

#include <ostream>

#include "shell/user_dialogs.h"

namespace kestrune {

inline void PrintTo(const UserDialogs::Message& message, std::ostream* os) {
  *os << "{title " << ::testing::PrintToString(message.title.toStdString()) << ", text "
      << ::testing::PrintToString(message.text.toStdString()) << "}";
}

}  // namespace kestrune
