"""What the scanner learns from a movie file: FFmpeg's stream description of its first input,
which FFmpeg prints on stderr whenever it opens an input. `ffmpeg -hide_banner -i file:<path>`
prints only that (and, with no output given, exits with an error status that means nothing
here); a run that also writes a poster prints it too, followed by its outputs' descriptions."""

import re
from dataclasses import dataclass, field

from .ffmpeg import input_argument

PROBE_TIMEOUT_SECONDS = 60

DURATION = re.compile(r"^\s*Duration:\s*(\d+):(\d{2}):(\d{2}(?:\.\d+)?)")
# "  Stream #0:1(eng): Audio: aac (LC), 48000 Hz, 5.1, fltp (default)"; MPEG-TS adds "[0x101]".
STREAM = re.compile(r"^(\s*)Stream #\d+:\d+(?:\[[^\]]*\])?(?:\(([^)]*)\))?(?:\[[^\]]*\])?:\s*(\w+):\s*(.*)$")
METADATA_TITLE = re.compile(r"^\s*title\s*:\s?(.*)$")
CHANNELS = re.compile(r"^(mono|stereo|quad|downmix|[0-9]\.[0-9](?:\.[0-9])?|[0-9]+ channels)(?:\(.*\))?$")

CODEC_NAMES = {
    "aac": "AAC", "ac3": "Dolby Digital", "eac3": "Dolby Digital Plus", "truehd": "Dolby TrueHD",
    "dts": "DTS", "mp3": "MP3", "mp2": "MP2", "opus": "Opus", "vorbis": "Vorbis", "flac": "FLAC",
    "alac": "ALAC", "wmav2": "WMA", "wmapro": "WMA Pro",
}
# DTS's flavours only show in the profile: "dts (DTS-HD MA)".
DTS_PROFILES = ("DTS-HD MA", "DTS-HD HRA", "DTS-ES", "DTS:X")

LANGUAGES = {
    "eng": "English", "en": "English", "fre": "French", "fra": "French", "fr": "French",
    "ger": "German", "deu": "German", "de": "German", "spa": "Spanish", "es": "Spanish",
    "ita": "Italian", "it": "Italian", "por": "Portuguese", "pt": "Portuguese",
    "dut": "Dutch", "nld": "Dutch", "nl": "Dutch", "swe": "Swedish", "sv": "Swedish",
    "nor": "Norwegian", "nob": "Norwegian", "no": "Norwegian", "dan": "Danish", "da": "Danish",
    "fin": "Finnish", "fi": "Finnish", "pol": "Polish", "pl": "Polish", "cze": "Czech",
    "ces": "Czech", "cs": "Czech", "hun": "Hungarian", "hu": "Hungarian", "rus": "Russian",
    "ru": "Russian", "ukr": "Ukrainian", "uk": "Ukrainian", "gre": "Greek", "ell": "Greek",
    "el": "Greek", "tur": "Turkish", "tr": "Turkish", "ara": "Arabic", "ar": "Arabic",
    "heb": "Hebrew", "he": "Hebrew", "hin": "Hindi", "hi": "Hindi", "jpn": "Japanese",
    "ja": "Japanese", "kor": "Korean", "ko": "Korean", "chi": "Chinese", "zho": "Chinese",
    "zh": "Chinese", "tha": "Thai", "vie": "Vietnamese", "ind": "Indonesian",
    "rum": "Romanian", "ron": "Romanian", "bul": "Bulgarian", "hrv": "Croatian",
    "srp": "Serbian", "slv": "Slovenian", "slo": "Slovak", "slk": "Slovak", "cat": "Catalan",
    "ice": "Icelandic", "isl": "Icelandic", "lat": "Latin",
}
NO_LANGUAGE = {"", "und", "unk", "mis", "zxx", "mul"}


@dataclass
class Probe:
    duration: float = None
    has_video: bool = False
    audio_tracks: list = field(default_factory=list)


def probe_file(ffmpeg, path):
    """Runs FFmpeg on `path` and returns what its description says (an empty Probe when FFmpeg
    prints no description, e.g. for a file it cannot read)."""
    _, stderr = ffmpeg.run(["-hide_banner", "-nostdin", "-i", input_argument(path)],
                           timeout=PROBE_TIMEOUT_SECONDS)
    return parse_description(stderr)


def first_input_lines(text):
    """The indented lines that follow "Input #0" in FFmpeg's output: the description of its first
    input. The next line that is not indented (another input, an output, the stream mapping, a
    message) ends it."""
    inside = False
    for line in text.splitlines():
        if not inside:
            inside = line.startswith("Input #0")
        elif line[:1].isspace():
            yield line
        elif line:
            return


def parse_description(text):
    probe = Probe()
    audio = []
    current = None  # (indent, track) of the audio stream whose metadata lines follow
    for line in first_input_lines(text):
        indent = len(line) - len(line.lstrip())
        if current is not None and indent <= current[0]:
            current = None
        if probe.duration is None:
            match = DURATION.match(line)
            if match:
                hours, minutes, seconds = match.groups()
                probe.duration = int(hours) * 3600 + int(minutes) * 60 + float(seconds)
                continue
        match = STREAM.match(line)
        if match:
            kind = match.group(3)
            if kind == "Video" and "(attached pic)" not in line:
                probe.has_video = True
            elif kind == "Audio":
                track = {"language": (match.group(2) or "").strip(), "description": match.group(4),
                         "title": ""}
                audio.append(track)
                current = (indent, track)
            continue
        if current is not None:
            match = METADATA_TITLE.match(line)
            if match:
                current[1]["title"] = match.group(1).strip()
    probe.audio_tracks = [audio_track(number, track) for number, track in enumerate(audio)]
    return probe


def audio_track(number, track):
    """One audio track as the index stores it: "label" is the readable name, e.g.
    "English (AAC 5.1)" or "Commentary (French, AAC Stereo)"; "index" counts audio streams."""
    codec_name, codec, channels = describe_audio(track["description"])
    codec_label = " ".join(part for part in (codec, channels) if part)
    language_code = track["language"].lower()
    language = "" if language_code in NO_LANGUAGE else LANGUAGES.get(language_code, language_code.upper())
    title = track["title"]
    name = title or language or f"Track {number + 1}"
    details = []
    if title and language and language.lower() not in title.lower():
        details.append(language)
    if codec_label:
        details.append(codec_label)
    label = f"{name} ({', '.join(details)})" if details else name
    entry = {"index": number, "label": label, "codecLabel": codec_label or "Audio",
             "codec": codec_name, "channels": channels}
    if language_code not in NO_LANGUAGE:
        entry["language"] = language_code
    if title:
        entry["title"] = title
    return entry


def describe_audio(description):
    """("aac", "AAC", "5.1") from "aac (LC), 48000 Hz, 5.1(side), fltp": FFmpeg's codec name,
    a readable codec name and the channel layout."""
    pieces = [piece.strip() for piece in description.split(",")]
    first = pieces[0] if pieces else ""
    codec_name = first.split(" ", 1)[0].lower()
    codec = CODEC_NAMES.get(codec_name)
    if codec is None:
        codec = "PCM" if codec_name.startswith("pcm_") else codec_name.upper()
    if codec_name == "dts":
        codec = next((name for name in DTS_PROFILES if f"({name})" in first), codec)
    channels = ""
    for piece in pieces[1:]:
        match = CHANNELS.match(piece)
        if match:
            value = match.group(1)
            channels = value.capitalize() if value.isalpha() else value
            break
    return codec_name, codec, channels
