// Exceptions of the class library. They are thrown by value and caught by reference.
#pragma once

// Base of the library's exceptions.
class CException {
public:
    virtual ~CException() = default;
};

// A failure that the thrower has already handled or that carries no detail; callers catch it around a
// call or group of calls and carry on.
class CUserException : public CException {};

[[noreturn]] inline void AfxThrowUserException() {
    throw CUserException();
}
