#pragma once
// The base of every failure the program raises: an exception that carries a
// message. Each failure kind derives from it and fixes its own message, so a
// handler (or a test) can tell kind and text apart.

#include <stdexcept>
#include <string>

class Exception : public std::runtime_error {
public:
  explicit Exception(const std::string& message) : std::runtime_error(message) {}
  std::string Message() const { return what(); }
};
