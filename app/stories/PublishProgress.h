#pragma once

#include <algorithm>

// How far a simple publish has come: the upload's share sent (0 to 1), or
// indeterminate once the file is up and the story is being published.
struct PublishProgress
{
    double value = 0;
    bool indeterminate = false;

    // Takes the new values (the share clamped to 0..1); false when nothing changed.
    bool set(double share, bool unknown)
    {
        share = std::clamp(share, 0.0, 1.0);
        if (share == value && unknown == indeterminate)
            return false;
        value = share;
        indeterminate = unknown;
        return true;
    }
};
