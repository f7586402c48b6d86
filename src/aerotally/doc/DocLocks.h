#pragma once
// The locks the document holds for every thread. Order of taking: a row's download lock, then
// its port lock, then the FTP lock; the record and log locks last and alone. A results job takes
// the scoring lock inside its own locks, around the task scoring it runs. A server cycle
// takes all download locks (the first without limit, the rest with 1 ms tries, retrying in a
// changed order on a miss).
#include <array>

#include "platform/Mutex.h"

struct DocLocks {
    static constexpr int kPortRows = 16;

    // Per port row: its stored tracks against readers and server cycles ("DNL Lock").
    std::array<CMutex, kPortRows> dnl;
    // Per port row: the row's port.
    std::array<CMutex, kPortRows> port;
    // Rows of the download and upload logs.
    CMutex log;
    // The FTP connection, the upload queue and the live files.
    CMutex ftp;
    // Results written from worker threads.
    CMutex record;
    // Points, task maxima and team rows that scoring workers write.
    CMutex scoring;
};
