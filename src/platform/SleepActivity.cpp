/*
 * Owns one file descriptor and closes it on destruction; a negative value means nothing is held.
 */
#include "SleepActivity.h"

#include <unistd.h>

namespace ondrel::platform {

SleepActivity::SleepActivity(int fileDescriptor)
    : m_fileDescriptor(fileDescriptor)
{
}

SleepActivity::~SleepActivity()
{
    if (m_fileDescriptor >= 0)
        ::close(m_fileDescriptor);
}

} // namespace ondrel::platform
