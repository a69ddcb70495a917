#pragma once

namespace ondrel::platform {

// Keeps the computer from idle sleep while it exists. Holds the inhibitor's file descriptor
// (or -1 when no inhibitor service was reachable); closing it ends the inhibition.
class SleepActivity {
public:
    explicit SleepActivity(int fileDescriptor = -1);
    ~SleepActivity();

    SleepActivity(const SleepActivity &) = delete;
    SleepActivity &operator=(const SleepActivity &) = delete;

    bool holdsInhibitor() const { return m_fileDescriptor >= 0; }

private:
    int m_fileDescriptor;
};

} // namespace ondrel::platform
