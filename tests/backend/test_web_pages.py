"""The library pages at any size: paging, accent-blind search, the index kept in memory and read
again only when it changes, the index read in pieces, and the texts of the film page. Over HTTP
against an in-process server on a free loopback port, with a library.json written for the test."""

import io
import json
import os
import re
import tempfile
import unittest
from pathlib import Path
from types import SimpleNamespace
from unittest import mock
from urllib.parse import quote

import backend_testing as bt

bt.import_backend()
from ondrel_backend.library import index_reader  # noqa: E402
from ondrel_backend.library.index import (index_parts, movie_id, read_index, valid_items,  # noqa: E402
                                          write_index, write_index_members)
from ondrel_backend.library.search import fold  # noqa: E402
from ondrel_backend.web import pages  # noqa: E402
from ondrel_backend.web.paging import PAGE_SIZE, Page, requested_page  # noqa: E402

FILLER = 250  # "Movie 001" to "Movie 250": with the three below, three pages of PAGE_SIZE
NAMED = [("Amélie", "2001"), ("Straße", "1996"), ("Zürich Nights", "1999")]


def setUpModule():
    bt.isolate_home()


def item(title, year="", path=None):
    path = path or f"/films/{title} ({year}).mkv"
    return movie_id(path), {
        "signature": {"size": 1000, "mtimeNs": 1},
        "video": {"title": title, "year": year, "filename": os.path.basename(path),
                  "sourceFolder": "/films", "sourcePath": path, "duration": 5400.0,
                  "audioTracks": [{"index": 0, "label": "English (AAC 5.1)", "codecLabel": "AAC 5.1",
                                   "codec": "aac", "channels": "5.1", "language": "eng"}]}}


def library(extra=()):
    entries = [item(f"Movie {number:03d}") for number in range(1, FILLER + 1)]
    entries += [item(title, year) for title, year in NAMED]
    entries += list(extra)
    return dict(entries)


def titles_of(page):
    return re.findall(r'<span class="title">([^<]*)</span>', page)


def page_number_of(page):
    match = re.search(r'name="page"[^>]*value="(\d+)"', page)
    return int(match.group(1)) if match else 1


def count_of(page):
    return re.search(r'<span class="count">([^<]*)</span>', page).group(1)


class LibraryServerCase(unittest.TestCase):
    def setUp(self):
        temp = Path(self.enterContext(tempfile.TemporaryDirectory(prefix="ondrel-pages-")))
        self.folder = temp / "backend"
        self.folder.mkdir()
        (self.folder / "fassino-config.json").write_text(json.dumps({"bindAddress": "127.0.0.1"}))
        write_index(self.folder, library(), 1.0)
        self.web = bt.WebServer(self.folder, scan=False)
        self.addCleanup(self.web.close)
        self.client = self.web.client()
        self.client.sign_in("admin", self.web.first_run_password())

    def get_page(self, path):
        status, _, body = self.client.get(path)
        self.assertEqual(status, 200, path)
        return body.decode("utf-8")


class PagingTest(LibraryServerCase):
    def test_page_numbers_are_read_with_bounds(self):
        everything = sorted([f"Movie {number:03d}" for number in range(1, FILLER + 1)]
                            + [title for title, _ in NAMED], key=fold)
        last = -(-len(everything) // PAGE_SIZE)
        cases = [
            # ?page=,      page shown
            (None,         1),
            ("1",          1),
            ("2",          2),
            (str(last),    last),
            ("4",          last),      # past the end: the last page
            ("9999999",    last),
            ("0",          1),
            ("-1",         1),
            ("+2",         1),
            ("2.0",        1),
            ("1e3",        1),
            ("²",          1),         # a digit, but not an ASCII one
            ("２",          1),         # a full-width digit
            ("99999999",   1),         # longer than any page number: not read
            ("",           1),
        ]
        for value, shown in cases:
            with self.subTest(page=value):
                page = self.get_page("/" if value is None else "/?page=" + quote(value))
                self.assertEqual(page_number_of(page), shown)
                start = (shown - 1) * PAGE_SIZE
                self.assertEqual(titles_of(page), everything[start:start + PAGE_SIZE])
                self.assertEqual(count_of(page), f"{len(everything)} movies")

    def test_links_between_pages_keep_the_search(self):
        page = self.get_page("/?q=movie&page=2")
        self.assertIn('href="/?q=movie&amp;page=3" rel="next"', page)
        self.assertIn('href="/?q=movie" rel="prev"', page)
        self.assertIn('<input type="hidden" name="q" value="movie">', page)
        self.assertEqual(self.get_page("/?q=movie+001").count('rel="next"'), 0, "one page: no links")

    def test_cards_load_posters_lazily_whether_or_not_the_file_exists(self):
        page = self.get_page("/")
        self.assertEqual(page.count('loading="lazy"'), PAGE_SIZE)
        self.assertEqual(page.count('class="placeholder"'), PAGE_SIZE)


class SearchTest(LibraryServerCase):
    def test_search_ignores_accents_case_and_word_order(self):
        straße_id = movie_id("/films/Straße (1996).mkv")
        (self.folder / "metadata-overrides.json").write_text(json.dumps(
            {straße_id: {"director": "Agnès Varda"}}))
        cases = [
            # query,           titles found
            ("amelie",         ["Amélie"]),
            ("AMÉLIE",         ["Amélie"]),
            ("Ame\u0301lie",   ["Amélie"]),  # the accent as a combining mark
            ("strasse",        ["Straße"]),
            ("agnes",          ["Straße"]),  # the owner's director
            ("zurich 1999",    ["Zürich Nights"]),
            ("nights  ZURICH", ["Zürich Nights"]),
            ("movie 25",       ["Movie 025", "Movie 125", "Movie 225", "Movie 250"]),
            ("zurich 2001",    []),
            ("zzz",            []),
        ]
        for query, found in cases:
            with self.subTest(query=query):
                page = self.get_page("/?q=" + quote(query))
                self.assertEqual(titles_of(page), found)
                if not found:
                    self.assertIn("Nothing in the library matches", page)

    def test_fold(self):
        cases = [
            ("Amélie", "amelie"),
            ("STRASSE", "strasse"),
            ("Straße", "strasse"),
            ("Ñandú", "nandu"),
            ("ﬁlm", "film"),           # a ligature
            ("  two\n\twords ", "two words"),
            ("Zürich", "zurich"),
            ("", ""),
        ]
        for text, folded in cases:
            with self.subTest(text=text):
                self.assertEqual(fold(text), folded)


class IndexInMemoryTest(LibraryServerCase):
    def test_the_index_is_read_again_only_when_it_changes(self):
        index = self.folder / "cache" / "library.json"
        self.assertIn("Amélie", titles_of(self.get_page("/?q=amelie")))

        # Another title of the same length, written with the old time: not read again.
        before = index.stat()
        renamed = library()
        renamed[movie_id("/films/Amélie (2001).mkv")]["video"]["title"] = "Améliz"
        write_index(self.folder, renamed, 1.0)
        self.assertEqual(index.stat().st_size, before.st_size)
        os.utime(index, ns=(before.st_atime_ns, before.st_mtime_ns))
        self.assertEqual(titles_of(self.get_page("/?q=ameli")), ["Amélie"])

        # The same file with a new modification time: read again.
        os.utime(index, ns=(before.st_atime_ns, before.st_mtime_ns + 1_000_000_000))
        self.assertEqual(titles_of(self.get_page("/?q=ameli")), ["Améliz"])

        cases = [
            # change,                                                     library count
            ("a movie more", lambda: write_index(self.folder, library([item("Extra")]), 2.0),
             f"{FILLER + len(NAMED) + 1} movies"),
            ("damaged", lambda: index.write_text('{"items": {'), "0 movies"),
            ("back", lambda: write_index(self.folder, library(), 3.0),
             f"{FILLER + len(NAMED)} movies"),
            ("removed", lambda: index.unlink(), "0 movies"),
        ]
        for name, change, count in cases:
            with self.subTest(name):
                change()
                self.assertEqual(count_of(self.get_page("/")), count)

    def test_the_owners_overrides_show_at_once(self):
        amelie = movie_id("/films/Amélie (2001).mkv")
        overrides = self.folder / "metadata-overrides.json"
        for title in ("Le Fabuleux Destin", "Amélie Poulain", "Zazie"):
            with self.subTest(title=title):
                overrides.write_text(json.dumps({amelie: {"title": title}}))
                self.assertIn(title, titles_of(self.get_page("/?q=" + quote(fold(title)))))
                self.assertIn(title, self.get_page(f"/movie/{amelie}"))


class FaviconTest(LibraryServerCase):
    def test_the_emblem_is_served_without_a_session(self):
        for path in ("/favicon.ico", "/static/emblem.svg"):
            with self.subTest(path=path):
                status, headers, body = self.web.client().get(path)
                self.assertEqual((status, headers["Content-Type"]), (200, "image/svg+xml"))
                self.assertTrue(body.startswith(b"<svg"), body[:40])
        self.assertIn('<link rel="icon" href="/static/emblem.svg"', self.get_page("/"))


class IndexFileTest(unittest.TestCase):
    """The index read in pieces gives what a whole parse gives, wherever the pieces break, and
    written a movie at a time it is what a whole dump writes."""

    def test_pieces_read_like_a_whole_parse(self):
        one = item("Éclair ☃ 🎬", "1999")[1]
        cases = [
            # name,                     document
            ("two movies",              {"version": 1, "updated": 17.125,
                                         "items": {"a" * 32: one, "b" * 32: item("Plain")[1]}}),
            ("unusable items left out", {"items": {"a": one, "b": [], "c": {"video": "x"}, "d": {}}}),
            ("no items",                {"version": 1}),
            ("items not an object",     {"items": [one]}),
            ("empty",                   {}),
        ]
        texts = [(name, json.dumps(value, indent=2, ensure_ascii=False)) for name, value in cases]
        texts += [
            ("a later duplicate wins",  '{"items": {"a": %s, "a": {"video": {"title": "later"}}}}'
                                        % json.dumps(one)),
            ("a bad duplicate removes", '{"items": {"a": %s, "a": 5}}' % json.dumps(one)),
            ("items given twice",       '{"items": {"a": %s}, "items": {}}' % json.dumps(one)),
            ("numbers near the end",    '{"updated": 123456789.125, "version": 10}'),
            ("truncated",               '{"items": {"a": %s' % json.dumps(one)),
            ("trailing text",           '{"items": {}} x'),
            ("two objects",             '{} {}'),
            ("an array",                '[1, 2]'),
            ("nothing",                 ''),
            ("missing comma",           '{"items": {"a": {"video": {}} "b": {"video": {}}}}'),
        ]
        for name, text in texts:
            data = text.encode("utf-8")
            try:
                whole = json.loads(text)
                expected = valid_items(whole) if isinstance(whole, dict) else "fault"
            except json.JSONDecodeError:
                expected = "fault"
            for piece in (1, 5, 64, 1 << 20):
                with self.subTest(name, piece=piece), \
                        mock.patch.object(index_reader, "CHUNK_CHARACTERS", piece):
                    try:
                        got = index_reader.read_items(io.BytesIO(data), keep_checking_text)
                    except index_reader.IndexFault:
                        got = "fault"
                    self.assertEqual(got, expected)

    def test_text_that_is_not_utf8_is_a_fault(self):
        with self.assertRaises(index_reader.IndexFault):
            index_reader.read_items(io.BytesIO(b'{"items": {"\xff": {}}}'), keep_checking_text)

    def test_written_a_movie_at_a_time_as_a_whole_dump_writes_it(self):
        one = item("Éclair ☃ 🎬", "1999")[1]
        cases = [
            # members,                                 items
            ({"version": 1, "updated": 17.125},        {"b" * 32: one, "a" * 32: item("Plain")[1]}),
            ({"version": 1, "updated": 3},             {}),
            ({},                                       {"a": {"video": {}, "extra": [1, {"x": None}]}}),
            ({"zeta": [1, 2], "alpha": {"k": "v"}},    {"a": one}),
        ]
        for members, items in cases:
            with self.subTest(members=members):
                expected = (json.dumps({**members, "items": items}, indent=2, sort_keys=True,
                                       ensure_ascii=False) + "\n").encode("utf-8")
                self.assertEqual(b"".join(index_parts(members, items)), expected)
                # Read back as the scanner keeps items, and written again: the same bytes.
                with tempfile.TemporaryDirectory(prefix="ondrel-index-") as folder:
                    write_index_members(folder, members, items)
                    self.assertEqual(Path(folder, "cache", "library.json").read_bytes(), expected)
                    read_members, stored = read_index(folder)
                    self.assertEqual((read_members, {key: value.item() for key, value in stored.items()}),
                                     (members, valid_items({"items": items})))
                    self.assertEqual(b"".join(index_parts(read_members, stored)), expected)


def keep_checking_text(key, value, text):
    """What read_items keeps, after checking that the text it gives is the item's own."""
    assert json.loads(text) == value, (text, value)
    return value


class FilmTextsTest(unittest.TestCase):
    def test_duration_as_people_read_it(self):
        cases = [
            (None, ""), (0, ""), (-3, ""),
            (0.2, "1 s"), (20, "20 s"), (59.4, "59 s"), (59.6, "1 min"),
            (89, "1 min"), (90, "2 min"), (180, "3 min"), (3599, "1 h"),
            (3600, "1 h"), (3660, "1 h 1 min"), (6720, "1 h 52 min"), (7200, "2 h"),
            (36000, "10 h"),
        ]
        for seconds, text in cases:
            with self.subTest(seconds=seconds):
                self.assertEqual(pages.duration_text(seconds), text)

    def test_resolution_names(self):
        cases = [
            (3840, 2160, "4K"), (4096, 1716, "4K"), (2560, 1440, "1440p"), (1920, 1080, "1080p"),
            (1920, 800, "1080p"), (1440, 1080, "1080p"), (1280, 720, "720p"), (1280, 536, "720p"),
            (720, 576, "576p"), (640, 480, "480p"), (160, 90, "90p"), (0, 0, ""), (None, None, ""),
        ]
        for width, height, name in cases:
            with self.subTest(size=(width, height)):
                self.assertEqual(pages.resolution_text(width, height), name)

    def test_the_facts_line(self):
        session = SimpleNamespace(is_admin=True, read_only=False, username="admin")
        english = {"label": "English (AAC 5.1)", "codecLabel": "AAC 5.1"}
        french = {"label": "French (AC3 Stereo)", "codecLabel": "AC3 Stereo"}
        cases = [
            # year,  genre,   seconds, width x height, tracks,         facts line
            ("2004", "",      6720,    (1920, 1080),   [english],       "2004 · 1 h 52 min · 1080p · English (AAC 5.1)"),
            ("",     "Drama", 20,      (160, 90),      [english, french], "Drama · 20 s · 90p · 2 audio tracks"),
            ("1987", "",      None,    (0, 0),         [],              "1987"),
        ]
        for year, genre, seconds, (width, height), tracks, facts in cases:
            with self.subTest(facts=facts):
                movie = {"id": "a" * 32, "title": "Film", "year": year, "genre": genre,
                         "duration": seconds, "audioTracks": tracks}
                playback = {"direct": "", "transcode": "/transcode/x", "duration": seconds,
                            "note": "", "error": "", "width": width, "height": height}
                page = pages.film_page(session, movie, False, playback, None).decode("utf-8")
                self.assertEqual(re.search(r'<p class="facts">([^<]*)</p>', page).group(1), facts)


class PageOfTest(unittest.TestCase):
    def test_pages_of_a_list(self):
        cases = [
            # total, requested, size, (number, count, start, end)
            (0,      1,         10,   (1, 1, 0, 0)),
            (0,      5,         10,   (1, 1, 0, 0)),
            (10,     1,         10,   (1, 1, 0, 10)),
            (11,     2,         10,   (2, 2, 10, 11)),
            (25,     3,         10,   (3, 3, 20, 25)),
            (25,     9,         10,   (3, 3, 20, 25)),
            (25,     0,         10,   (1, 3, 0, 10)),
        ]
        for total, requested, size, expected in cases:
            with self.subTest(total=total, requested=requested):
                page = Page.of(total, requested, size)
                self.assertEqual((page.number, page.count, page.start, page.end), expected)
        self.assertEqual([requested_page(text) for text in (None, "", "7", "07", "x7", "7" * 8)],
                         [1, 1, 7, 7, 1, 1])


if __name__ == "__main__":
    unittest.main()
