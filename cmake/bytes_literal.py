"""Bytes as C++ string literals, for the build-time generators that embed data files
(fonts/embed_font.py, effect/person/models/embed_model.py)."""


def bytes_literal(data):
    """The bytes as concatenated string literals; printable bytes stay as they are."""
    lines, line = [], []
    for byte in data:
        ch = chr(byte)
        if 0x20 <= byte < 0x7F and ch not in '"\\?':
            line.append(ch)
        else:
            line.append(f"\\{byte:03o}")  # always three digits, so a following digit is safe
        if len(line) >= 120:
            lines.append('    "' + "".join(line) + '"')
            line = []
    if line:
        lines.append('    "' + "".join(line) + '"')
    return "\n".join(lines) if lines else '    ""'
