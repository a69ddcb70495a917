"""Reads cache/library.json one item at a time.

A 100,000-movie index is about 70 MB of JSON; parsed whole it is a tree of several hundred MB.
Read in pieces, only one item's tree exists at a time and the caller keeps what it needs of it.
The file must still be valid JSON from start to end: any fault makes the whole read fail, as a
whole-file parse would.
"""

import codecs
import json
import re

CHUNK_CHARACTERS = 1 << 20
WHITESPACE = re.compile(r"[ \t\n\r]*")
# What may follow a complete value; "12" followed by anything else may be the start of "12.5".
AFTER_VALUE = frozenset(" \t\n\r,:]}")
_decoder = json.JSONDecoder()


class IndexFault(ValueError):
    """The file is not a JSON object, or is damaged somewhere."""


class _Text:
    """The file's text, decoded a piece at a time, with a read position."""

    def __init__(self, stream):
        self._stream = stream
        self._decoder = codecs.getincrementaldecoder("utf-8")()
        self.text = ""
        self.position = 0
        self.ended = False

    def _read_more(self):
        if self.ended:
            raise IndexFault("the index ends too early")
        # Growing reads keep a value larger than one piece from being parsed again and again.
        wanted = max(CHUNK_CHARACTERS, len(self.text) - self.position)
        data = self._stream.read(wanted)
        try:
            decoded = self._decoder.decode(data, final=not data)
        except UnicodeDecodeError as error:
            raise IndexFault("the index is not UTF-8") from error
        self.ended = not data
        self.text = self.text[self.position:] + decoded
        self.position = 0

    def next_character(self):
        """The next character that is not white space, without consuming it ("" at the end)."""
        while True:
            self.position = WHITESPACE.match(self.text, self.position).end()
            if self.position < len(self.text) or self.ended:
                return self.text[self.position:self.position + 1]
            self._read_more()

    def expect(self, character):
        if self.next_character() != character:
            raise IndexFault(f"expected {character!r} in the index")
        self.position += 1

    def value(self):
        """The next JSON value."""
        return self.value_and_text()[0]

    def value_and_text(self):
        """The next JSON value, and its text as the file has it."""
        self.next_character()
        while True:
            try:
                value, end = _decoder.raw_decode(self.text, self.position)
                # A number cut by the end of a piece parses, but may go on in the next one.
                if self.ended or (end < len(self.text) and self.text[end] in AFTER_VALUE):
                    start, self.position = self.position, end
                    return value, self.text[start:end]
            except json.JSONDecodeError as error:
                if self.ended:
                    raise IndexFault(str(error)) from error
            self._read_more()

    def members(self):
        """Each key of the object that starts here; the caller reads the member's value with
        value() before asking for the next key."""
        self.expect("{")
        if self.next_character() == "}":
            self.position += 1
            return
        while True:
            key = self.value()
            if not isinstance(key, str):
                raise IndexFault("an object key in the index is not a string")
            self.expect(":")
            yield key
            separator = self.next_character()
            self.position += 1
            if separator == "}":
                return
            if separator != ",":
                raise IndexFault("expected ',' or '}' in the index")


def read_items(stream, keep, members=None):
    """{id: keep(id, item, text)} for every usable item of the index read from the binary
    `stream`; `text` is the item's JSON text as the file has it.

    An item is usable when it is an object with a "video" object; `keep` returns what to store
    of it, or None to leave it out. The other top-level members ("version", "updated") go into
    the dict `members` when one is given. Raises IndexFault when the file is not a valid index
    object.
    """
    text = _Text(stream)
    if text.next_character() != "{":
        raise IndexFault("the index is not a JSON object")
    kept = {}
    for key in text.members():
        if key != "items":
            value = text.value()
            if members is not None:
                members[key] = value
            continue
        kept = {}  # a repeated "items" member replaces the earlier one, as in a whole parse
        if text.next_character() != "{":
            text.value()
            continue
        for movie_id in text.members():
            item, item_text = text.value_and_text()
            if isinstance(item, dict) and isinstance(item.get("video"), dict):
                value = keep(movie_id, item, item_text)
                if value is not None:
                    kept[movie_id] = value
            else:
                kept.pop(movie_id, None)
    if text.next_character() != "":
        raise IndexFault("the index goes on after its object")
    return kept

