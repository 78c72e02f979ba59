#pragma once

#include "transceiver/tests/support/SerialPeers.h"

#include <QByteArray>
#include <QProcess>
#include <QString>

#include <atomic>
#include <mutex>
#include <thread>

// Real and small stand-in radios for the Hamlib link, started and stopped by the test itself.

// A radio as far as Hamlib's driver asks it, on 7.025 MHz CW, working the far end of a pty pair
// on a thread of its own and keeping every command it got.
// Kenwood (a TS-2000): answers "ID;", "PS;", "AI;", "IF;", "FA;", "FB;", "MD;", "KS;" and
// "KY;" as the radio does, and takes "TX;", "RX;", "KS…;" and "KY …;" silently.
// Icom (an IC-7300 at CI-V address 94h, USB echo off): answers frequency (03h, 25h), mode
// (04h, 26h), transmit (1Ch 00h) and keyer speed (14h 0Ch) reads with their values and every
// other command with "OK" (FBh), as the radio does.
class FakeRadio {
public:
    enum class Speaks { Kenwood, Icom };
    FakeRadio(const QString& farEnd, Speaks speaks);
    ~FakeRadio();
    // Every command received so far: Kenwood's each with its ";", Icom's frames whole.
    QByteArray heard() const;
    bool transmitting() const { return transmitting_; }

private:
    void serve();
    // Takes the complete commands off the front of `pending` and answers each.
    void takeCommands(QByteArray& pending);
    QByteArray kenwoodAnswer(const QByteArray& command);
    QByteArray icomAnswer(const QByteArray& body);
    void reply(const QByteArray& bytes);

    const Speaks speaks_;

    int fd_ = -1;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> transmitting_{false};
    mutable std::mutex mutex_;
    QByteArray heard_;
    int speed_ = 20;
    std::thread thread_;
};
