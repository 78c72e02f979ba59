#pragma once

#include <QObject>
#include <QString>

#include <exception>
#include <utility>

// Shows an error that ended a handler, through the application where it is a GuardedApplication.
void reportHandlerError(const QString& text);

// Runs one event handler; an error it raises ends it and is reported, and the program goes on.
template <class Handler> void runGuarded(Handler&& handler) {
    try {
        std::forward<Handler>(handler)();
    } catch (const std::exception& error) {
        reportHandlerError(QString::fromUtf8(error.what()));
    }
}

// Connects `signal` to the handler `method` of `receiver`, guarded. The handler takes no
// arguments: it reads what it needs from the controls.
template <class Sender, class Signal, class Receiver>
QMetaObject::Connection connectHandler(Sender* sender, Signal signal, Receiver* receiver,
                                       void (Receiver::*method)()) {
    return QObject::connect(sender, signal, receiver,
                            [receiver, method] { runGuarded([&] { (receiver->*method)(); }); });
}
