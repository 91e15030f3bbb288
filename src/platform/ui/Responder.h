#pragma once

// The base of objects that take part in the application's event handling.
class Responder {
public:
    virtual ~Responder() = default;
};
