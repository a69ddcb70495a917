"""Opening a movie or a poster to serve it: only a regular file whose real place lies inside the
folders it may come from.

A movie folder can change after it was scanned (a shared or network folder): a film replaced by
a symbolic link to the owner's private files must not be served. The last name is opened without
following a link, unless the link's target stays inside the folders (the scanner follows such
links too), and the descriptor that was opened is checked, not the name, so that a link swapped
in between the check and the open gains nothing.

FFmpeg is given such a file as /proc/self/fd/<n> (see `OpenedFile.child_path`), so that it reads
the file that was checked rather than whatever the name points at when it gets there.
"""

import errno
import os
import stat

from ..config import read_config

OPEN_FLAGS = (os.O_RDONLY | os.O_NOFOLLOW | os.O_CLOEXEC | os.O_NOCTTY
              # a FIFO swapped in would otherwise block the open forever
              | os.O_NONBLOCK)


class NotServable(OSError):
    """The file is gone, is not a regular file, or lies outside the folders it may come from."""


def is_inside(path, root):
    """Whether the absolute `path` is `root` or lies below it (both without links)."""
    try:
        return os.path.commonpath([path, root]) == root
    except ValueError:
        return False


def movie_folders(folder):
    """The movie folders configured in the Backend folder `folder` ("videoFolders")."""
    values = read_config(folder).get("videoFolders")
    if not isinstance(values, list):
        return []
    return [os.path.abspath(value) for value in values
            if isinstance(value, str) and value and "\0" not in value]


class OpenedFile:
    """A checked file open for reading: `stream` (binary, unbuffered reads are fine), `info`
    (its fstat) and `real_path`."""

    def __init__(self, descriptor, info, real_path):
        self.stream = os.fdopen(descriptor, "rb")
        self.info = info
        self.real_path = real_path

    def fileno(self):
        return self.stream.fileno()

    @property
    def child_path(self):
        """The name under which a child process given this descriptor (pass_fds) opens it."""
        return f"/proc/self/fd/{self.fileno()}"

    def close(self):
        self.stream.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False


def open_inside(path, roots):
    """Opens `path` for reading when it is a regular file inside one of `roots`.

    Raises NotServable when it is not, and OSError when it cannot be opened."""
    real_roots = [os.path.realpath(root) for root in roots]
    if not real_roots:
        raise NotServable(errno.EACCES, "no folder to serve from", os.fspath(path))
    try:
        descriptor = os.open(path, OPEN_FLAGS)
    except OSError as error:
        if error.errno != errno.ELOOP:
            raise
        target = os.path.realpath(path)
        if not any(is_inside(target, root) for root in real_roots):
            raise NotServable(errno.EACCES, "link leaves the folder", os.fspath(path)) from None
        descriptor = os.open(target, OPEN_FLAGS)
    try:
        info = os.fstat(descriptor)
        if not stat.S_ISREG(info.st_mode):
            raise NotServable(errno.EACCES, "not a regular file", os.fspath(path))
        real_path = _real_path(descriptor, path, info)
        if not any(is_inside(real_path, root) for root in real_roots):
            raise NotServable(errno.EACCES, "outside the folder", os.fspath(path))
        os.set_blocking(descriptor, True)
        return OpenedFile(descriptor, info, real_path)
    except BaseException:
        os.close(descriptor)
        raise


def _real_path(descriptor, path, info):
    """Where the open file lies, as the kernel has it for the descriptor."""
    try:
        return os.readlink(f"/proc/self/fd/{descriptor}")
    except OSError:
        pass
    # Without /proc: the name's real path, when it still leads to the very file that is open.
    real_path = os.path.realpath(path)
    now = os.stat(real_path, follow_symlinks=False)
    if (now.st_dev, now.st_ino) != (info.st_dev, info.st_ino):
        raise NotServable(errno.EACCES, "the file changed while it was opened", os.fspath(path))
    return real_path
