#pragma once

#include <QList>
#include <QString>

#include <cstdint>

// Which processes hold a local UDP port, read from /proc (the socket tables of
// /proc/net/udp and udp6, then each process's open files): the stand-in for asking
// "netstat" and "tasklist". Sockets of processes of other users are seen, their owners
// only when /proc lets this user read their open files.

struct UdpPortOwner {
    qint64 pid = 0;
    QString processName; // empty when /proc does not say
};

struct UdpPortUse {
    bool held = false;          // some socket is bound to the port, on any address
    QList<UdpPortOwner> owners; // the processes found holding it, in process id order
};

UdpPortUse findUdpPortUse(uint16_t port);
