#pragma once
// The text of an error for a log line: a common::exception's message, else what() read as UTF-8 (what
// does not decode shows as U+FFFD, so this never raises).
#include <exception>
#include <string>

std::wstring ErrorMessage(const std::exception& error);
