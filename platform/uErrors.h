#pragma once
// The errors that our libraries raise, from the platform layer up. Expected problems are
// reported by results; these are the unexpected ones that end an operation at once.

#include <stdexcept>
#include <string>

// Base of every error raised by our own code.
class EDorviError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// A text that cannot be converted: "'%s' is not a valid date",
// "'%s' is not a valid boolean value".
class EConvertError : public EDorviError {
public:
  using EDorviError::EDorviError;
};

// A file that cannot be read or written.
class EInOutError : public EDorviError {
public:
  using EDorviError::EDorviError;
};

// A file that cannot be opened for reading.
class EFOpenError : public EInOutError {
public:
  using EInOutError::EInOutError;
};

// A file that cannot be created.
class EFCreateError : public EInOutError {
public:
  using EInOutError::EInOutError;
};
