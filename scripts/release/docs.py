"""The release bundle's documents, made from the sources so that they follow
them: the bundle's README from docs/bundle/README.md.in with sections of the
project's README, the sample settings file from the README's settings table,
and the API references from docs/api/*.md.in with the declarations,
enumerations and record layouts of the public headers of the release."""
import re
import textwrap
from collections import namedtuple

# The README sections the bundle's README takes as they are (the settings
# table without the rows of its test-only section).
BUNDLE_SECTIONS = ("Settings file", "Log file", "When things go wrong")
# The settings section that only test builds read: not in a bundle.
TEST_SECTION = "TEST"


class DocError(Exception):
    pass


Export = namedtuple("Export", "ordinal name words symbol quoted")


def read_exports(path):
    """An export table: <ordinal> <name> <words|cdecl> [<C symbol>]."""
    out = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            parts = line.split()
            quoted = parts[1].startswith('"')
            name = parts[1].strip('"')
            symbol = parts[3] if len(parts) > 3 else name
            out.append(Export(int(parts[0]), name, parts[2], symbol, quoted))
    return out


class Markdown:
    """A Markdown file cut into its title part and its "## " sections."""

    def __init__(self, text):
        self.head = []
        self.sections = []  # (title, text including the heading line)
        fence = False
        current = None
        for line in text.splitlines(keepends=True):
            if line.startswith("```"):
                fence = not fence
            if not fence and line.startswith("## "):
                current = [line.rstrip("\n")[3:].strip(), line]
                self.sections.append(current)
            elif current is None:
                self.head.append(line)
            else:
                current[1] += line

    def find(self, title):
        for t, body in self.sections:
            if t == title or t.startswith(title + " "):
                return body
        return None

    def section(self, title):
        body = self.find(title)
        if body is None:
            raise DocError(f"no section '## {title}' in the README")
        return body



def without_test_rows(body):
    """A settings section without the table rows of section TEST."""
    return "".join(line for line in body.splitlines(keepends=True)
                   if not re.match(r"^\|\s*`?" + TEST_SECTION + r"`?\s*\|", line))


def bundle_section(readme, title):
    body = readme.section(title).rstrip() + "\n"
    return without_test_rows(body) if title == "Settings file" else body


def bundle_readme(template, readme, version, width):
    """The bundle's README: the template with the version, the width's
    texts and the README's sections filled in."""
    text = template.replace("{{version}}", version).replace("{{width}}", str(width))
    text = text.replace("{{mingw}}", "i686-w64-mingw32" if width == 32 else "x86_64-w64-mingw32")
    text = text.replace("{{msvc_arch}}", "x86" if width == 32 else "x64")
    # {{on32 text}} and {{on64 text}}: text for that width only.
    text = re.sub(r"\{\{on(32|64) (.*?)\}\}", lambda m: " " + m.group(2) if int(m.group(1)) == width else "", text,
                  flags=re.S)

    def section(m):
        title = m.group(1)
        if title not in BUNDLE_SECTIONS:
            raise DocError(f"the bundle's README asks for the section '{title}', which is not one it takes")
        return bundle_section(readme, title).rstrip()

    text = re.sub(r"^\{\{section (.+?)\}\}$", section, text, flags=re.M)
    if "{{" in text:
        raise DocError("unknown marker in the bundle's README: " + text[text.index("{{"):][:60])
    return text.rstrip() + "\n"


# -- sample KLIX.env ----------------------------------------------------------
def settings_rows(readme):
    """(section, key, type, default, read by, effect) of the README's table."""
    body = readme.section("Settings file")
    rows = []
    header = None
    for line in body.splitlines():
        if not line.startswith("|"):
            continue
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        if header is None:
            header = [c.lower() for c in cells]
            continue
        if set("".join(cells)) <= set("-: "):
            continue
        row = dict(zip(header, cells))
        rows.append(tuple(row.get(k, "").strip("`") for k in
                          ("section", "key", "type", "default", "read by", "effect")))
    if not rows:
        raise DocError("the README's settings section has no table")
    return rows


def plain(text):
    return text.replace("`", "")


def settings_file(readme, version):
    out = [f"; KLIX.env - settings of KLIXu.dll and KLIX_PD.dll (release {version})",
           ";",
           "; Both DLLs read this file from their own folder when they are loaded; it is",
           "; optional and never written. Every key that the DLLs read is here, switched",
           "; off or at its default (see README.md). Lines starting with ';' are comments;",
           "; section and key names may be in any letter case. Integers are decimal, or",
           "; hexadecimal with 0x or $; booleans are 0 (off) or 1 (on). An empty text",
           "; value keeps the default."]
    section = None
    for sec, key, typ, default, readby, effect in settings_rows(readme):
        if sec == TEST_SECTION:
            continue
        if sec != section:
            out += ["", f"[{sec}]"]
            section = sec
        about = f"{key} ({plain(typ)}; default {plain(default)}; read by {plain(readby)}): {plain(effect)}"
        out += textwrap.wrap(about, 76, initial_indent="; ", subsequent_indent=";   ",
                             break_on_hyphens=False, break_long_words=False)
        if typ.startswith("bool"):
            value = "0"
        elif typ.startswith("integer"):
            value = default
        else:
            value = ""
        out.append(f"{key}={value}")
    return "\n".join(out) + "\n"


# -- API references -----------------------------------------------------------
def strip_comments(text):
    text = re.sub(r"/\*.*?\*/", " ", text, flags=re.S)
    return re.sub(r"//[^\n]*", " ", text)


def statements(header):
    """Top-level statements of a header without comments and preprocessor
    lines, whitespace collapsed."""
    lines = []
    skip = False
    for line in strip_comments(header).splitlines():
        s = line.strip()
        if skip or s.startswith("#"):
            skip = s.endswith("\\")
            continue
        lines.append(line)
    out = []
    for piece in " ".join(lines).split(";"):
        piece = re.split(r"[{}]", piece)[-1]
        piece = re.sub(r"\s+", " ", piece).strip()
        piece = re.sub(r"\(\s+", "(", piece)
        piece = re.sub(r"\s+\)", ")", piece)
        piece = re.sub(r"\s+,", ",", piece)
        if piece:
            out.append(piece)
    return out


def declaration(headers, name):
    pattern = re.compile(r"(?<![A-Za-z0-9_])" + re.escape(name) + r"\s*[()]")
    for header in headers:
        for st in statements(header):
            if pattern.search(st) and not st.startswith("extern"):
                return layout(st + ";")
    raise DocError(f"no declaration of {name} in the public headers")


def layout(decl, width=96):
    """One declaration, its parameters one a line when it is long."""
    if len(decl) <= width:
        return decl
    # A function pointer type's parameters follow its "(WINAPI *NAME)".
    open_at = decl.find("(", decl.find(")") + 1) if decl.startswith("typedef") else decl.find("(")
    head, params = decl[:open_at + 1], decl[open_at + 1:]
    close = params.rfind(")")
    inner, tail = params[:close], params[close:]
    parts = [p.strip() for p in inner.split(",")]
    return head + "\n" + ",\n".join("    " + p for p in parts) + tail


def enum_block(headers, name):
    pattern = re.compile(r"\b" + re.escape(name) + r"\s*=")
    for header in headers:
        for m in re.finditer(r"enum\s*\{.*?\};", header, flags=re.S):
            if pattern.search(m.group(0)):
                return m.group(0)
    raise DocError(f"no enumeration with {name} in the public headers")


def struct_block(headers, name):
    for header in headers:
        m = re.search(r"typedef struct " + re.escape(name) + r" \{.*?\} " + re.escape(name) + ";", header, flags=re.S)
        if m:
            return m.group(0)
    raise DocError(f"no record {name} in the public headers")


FIELD_SIZES = {"char": 1, "int8_t": 1, "uint8_t": 1, "int16_t": 2, "uint16_t": 2, "int32_t": 4, "uint32_t": 4,
               "int": 4}


def layout_table(headers, name):
    """The record's fields with their byte offsets, computed from the field
    types and held against the header's own layout checks."""
    block = struct_block(headers, name)
    rows, offset = [], 0
    for m in re.finditer(r"^[ \t]*(\w+)[ \t]+(\w+)(?:\[(\d+)\])?;[ \t]*(?:/\*[ \t]*(.*?)[ \t]*\*/)?", block, flags=re.M):
        typ, field, count, meaning = m.group(1), m.group(2), int(m.group(3) or 1), m.group(4) or ""
        if typ not in FIELD_SIZES:
            raise DocError(f"{name}.{field}: no size known for {typ}")
        size = FIELD_SIZES[typ]
        offset = (offset + size - 1) // size * size
        rows.append((offset, size * count, field, typ + (f"[{count}]" if count > 1 else ""), meaning))
        offset += size * count
    checked = 0
    text = "\n".join(headers)
    for m in re.finditer(r"offsetof\(" + re.escape(name) + r",\s*(\w+)\)\s*==\s*(\d+)", text):
        want = [r[0] for r in rows if r[2] == m.group(1)]
        if want != [int(m.group(2))]:
            raise DocError(f"{name}.{m.group(1)}: the header checks offset {m.group(2)}, the fields give {want}")
        checked += 1
    m = re.search(r"sizeof\(" + re.escape(name) + r"\)\s*==\s*(\d+)", text)
    if not m or int(m.group(1)) != offset or not checked:
        raise DocError(f"{name}: the fields give {offset} bytes; the header checks {m.group(1) if m else 'no size'}")
    out = ["| Bytes | Field | Type | Meaning |", "|---|---|---|---|"]
    for at, size, field, typ, meaning in rows:
        out.append(f"| {at}-{at + size - 1} | `{field}` | `{typ}` | {meaning} |")
    return out + ["", f"{offset} bytes in all, without padding, on both widths."]


def api_reference(template, headers, exports, version):
    names = {e.name for e in exports}
    seen = []
    out = []
    current = None
    for line in template.splitlines():
        m = re.match(r"^### (\S+)\s*$", line)
        if m:
            current = m.group(1)
            seen.append(current)
            if current not in names:
                raise DocError(f"the reference describes {current}, which is not exported")
        m = re.match(r"^\{\{decl(?: (\S+))?\}\}$", line)
        if m:
            target = m.group(1) or current
            if target is None:
                raise DocError("{{decl}} outside a function entry")
            out += ["```c", declaration(headers, target), "```"]
            continue
        m = re.match(r"^\{\{enum (\S+)\}\}$", line)
        if m:
            out += ["```c", enum_block(headers, m.group(1)), "```"]
            continue
        m = re.match(r"^\{\{struct (\S+)\}\}$", line)
        if m:
            out += ["```c", struct_block(headers, m.group(1)), "```"]
            continue
        m = re.match(r"^\{\{layout (\S+)\}\}$", line)
        if m:
            out += layout_table(headers, m.group(1))
            continue
        if "{{" in line:
            raise DocError(f"unknown marker in '{line}'")
        out.append(line)
    missing = sorted(names - set(seen))
    if missing:
        raise DocError("the reference lacks " + ", ".join(missing))
    doubled = sorted({n for n in seen if seen.count(n) > 1})
    if doubled:
        raise DocError("the reference describes twice " + ", ".join(doubled))
    # Declarations that follow one another share one code block.
    title, _, rest = "\n".join(out).replace("```\n```c\n", "").partition("\n")
    index = ["", f"Release {version}. Functions, by ordinal:", ""]
    for e in sorted(exports, key=lambda e: e.ordinal):
        anchor = re.sub(r"[^a-z0-9_-]", "", e.name.lower())
        index.append(f"- {e.ordinal}: [`{e.name}`](#{anchor})")
    return title + "\n" + "\n".join(index) + "\n" + rest.rstrip() + "\n"
