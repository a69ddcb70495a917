"""Log lines that cannot be forged: what goes into a line (a path, a title, a name sent by a
client) has its control characters escaped, so that a file name holding a line break or a
terminal escape reads as one line of the log, as it is."""


def one_line(text):
    """`text` with every character that is not printable written as a Python escape."""
    text = str(text)
    if text.isprintable():
        return text
    return "".join(c if c.isprintable() else c.encode("unicode_escape").decode("ascii") for c in text)
