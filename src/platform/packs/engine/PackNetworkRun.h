#pragma once

// One fetch or check made by the network module (PackNetworkSession), owned by the download
// thread's worker. Lives on the download thread and is deleted there, never from within its own
// `finished` callback: the worker lets it go after that has returned.
class PackNetworkRun {
public:
    virtual ~PackNetworkRun();

    virtual void start() = 0;
};
