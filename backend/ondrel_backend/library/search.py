"""Searching the library: every movie's text folded once, so that a query costs one pass over
prepared text and "amelie" finds "Amélie", "STRASSE" finds "Straße"."""

import bisect
import unicodedata
from array import array

# A query word that occurs in fewer than this share of the movies is looked for in the joined
# text (fast for rare words); a common one is simpler to test movie by movie.
FIND_SHARE = 0.25


def fold(text):
    """`text` without case, accents or width differences, white space collapsed to single spaces."""
    if text.isascii():
        return " ".join(text.lower().split())
    decomposed = unicodedata.normalize("NFKD", text.casefold())
    stripped = "".join(character for character in decomposed if not unicodedata.combining(character))
    return " ".join(stripped.split())


class SearchIndex:
    """The folded texts of a list of movies, in the list's order."""

    def __init__(self, texts):
        self._texts = texts
        # One string with a line per movie: a rare word is found by str.find at C speed.
        self._joined = "\n".join(texts)
        self._starts = array("q")
        start = 0
        for text in texts:
            self._starts.append(start)
            start += len(text) + 1

    def __len__(self):
        return len(self._texts)

    def matching(self, query):
        """The positions, in order, of the movies whose text holds every word of `query`."""
        words = fold(query).split()
        if not words:
            return range(len(self._texts))
        rarest = max(words, key=len)
        if self._joined.count(rarest) < FIND_SHARE * len(self._texts):
            candidates = self._positions_holding(rarest)
        else:
            candidates = range(len(self._texts))
        texts = self._texts
        return [position for position in candidates
                if all(word in texts[position] for word in words)]

    def _positions_holding(self, word):
        positions = []
        found = self._joined.find(word)
        while found >= 0:
            position = bisect.bisect_right(self._starts, found) - 1
            positions.append(position)
            if position + 1 >= len(self._starts):
                break
            found = self._joined.find(word, self._starts[position + 1])
        return positions
