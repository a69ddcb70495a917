"""Pages of a long list: the library shows a page of movies at a time, so that a page costs what
it shows whatever the size of the library."""

from dataclasses import dataclass

PAGE_SIZE = 120
# More digits than any library has pages; a longer number is not read at all.
MAX_PAGE_DIGITS = 7


def requested_page(text):
    """The page number a query asks for: a plain number of ASCII digits, else page 1."""
    if not text or len(text) > MAX_PAGE_DIGITS or not (text.isascii() and text.isdigit()):
        return 1
    return int(text)


@dataclass(frozen=True)
class Page:
    number: int  # from 1
    count: int   # pages in all, at least 1
    start: int   # the first item's position
    end: int     # past the last item's position

    @classmethod
    def of(cls, total, requested, size=PAGE_SIZE):
        """The page `requested` of `total` items, moved inside the pages there are."""
        count = max(1, -(-total // size))
        number = min(max(1, requested), count)
        start = (number - 1) * size
        return cls(number, count, start, min(total, start + size))
