#pragma once

#include <QObject>

// One OSC connection of "MyOSCConnections.xml": a UDP endpoint that receives commands and
// mirrors the state. The connection itself arrives with the remote-control work; the main
// window already owns the list. GUI thread.
class MyOscConnection : public QObject {
    Q_OBJECT
};
