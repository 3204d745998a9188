#pragma once

#include "storage/dvrDriveTable.h"

// Decides whether a drive may take recordings before anything is created on it. A root named in
// the drive description is a disk of its own: it must exist, and it must be mounted or already
// hold its recording directory, so an unmounted disk never makes the system disk fill up in its
// place. A root under the settings directory is made when missing.
class dvrDriveRoot {
public:
    // Makes the drive's recording directory when the drive may be used; false, with the reason
    // logged, when it may not or the directory cannot be made.
    static bool prepare(const dvrDrive& drive);
};
