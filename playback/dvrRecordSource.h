#pragma once

#include <string>

struct dvrFrameDescriptor;
class dvrStoredFrame;

// Where the frame stores get the stored frames of their descriptors.
class dvrRecordSource {
public:
    virtual ~dvrRecordSource() = default;
    // The descriptor's frame, checked against it; false with the reason when it cannot be had.
    virtual bool frameAt(const dvrFrameDescriptor& descriptor, dvrStoredFrame& frame, std::string& reason) = 0;
};
