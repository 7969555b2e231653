"""Reads what the release checks need from a Windows PE file (32- or 64-bit):
machine, header time stamps, the Windows versions of the optional header,
the image base, imported DLLs and names, exported names and ordinals, the
build id (CodeView record of the debug directory), the section names, and
the VERSIONINFO resource (fixed file version and the StringFileInfo
texts)."""
import struct


class PEError(Exception):
    pass


class PE:
    def __init__(self, path):
        self.path = path
        with open(path, "rb") as f:
            self.data = f.read()
        d = self.data
        if d[:2] != b"MZ":
            raise PEError(f"{path}: no MZ header")
        pe = struct.unpack_from("<I", d, 0x3C)[0]
        if d[pe:pe + 4] != b"PE\0\0":
            raise PEError(f"{path}: no PE signature")
        (self.machine, nsections, self.timestamp, symbols_at, nsymbols, opt_size,
         self.characteristics) = struct.unpack_from("<HHIIIHH", d, pe + 4)
        opt = pe + 24
        magic = struct.unpack_from("<H", d, opt)[0]
        if magic == 0x10B:
            self.width = 32
            dirs = opt + 96
        elif magic == 0x20B:
            self.width = 64
            dirs = opt + 112
        else:
            raise PEError(f"{path}: unknown optional header magic {magic:#x}")
        self.checksum = struct.unpack_from("<I", d, opt + 64)[0]
        (os_major, os_minor, _, _, sub_major, sub_minor) = struct.unpack_from("<HHHHHH", d, opt + 40)
        self.os_version = (os_major, os_minor)
        self.subsystem_version = (sub_major, sub_minor)
        self.image_base = struct.unpack_from("<Q", d, opt + 24)[0] if self.width == 64 else \
            struct.unpack_from("<I", d, opt + 28)[0]
        ndirs = struct.unpack_from("<I", d, dirs - 4)[0]
        self.dirs = [struct.unpack_from("<II", d, dirs + 8 * i) for i in range(min(ndirs, 16))]
        self.sections = []
        sec = opt + opt_size
        for i in range(nsections):
            name, vsize, va, rawsize, rawptr = struct.unpack_from("<8sIIII", d, sec + 40 * i)
            name = name.rstrip(b"\0").decode("latin-1")
            # A long name ("/n") lies in the string table after the symbols.
            if name.startswith("/") and name[1:].isdigit() and symbols_at:
                at = symbols_at + 18 * nsymbols + int(name[1:])
                name = d[at:d.index(b"\0", at)].decode("latin-1")
            self.sections.append((name, va, max(vsize, rawsize), rawptr, rawsize))

    # -- addressing ---------------------------------------------------------
    def off(self, rva):
        for _, va, size, rawptr, rawsize in self.sections:
            if va <= rva < va + size:
                if rva - va >= rawsize:
                    raise PEError(f"{self.path}: RVA {rva:#x} has no file data")
                return rawptr + rva - va
        raise PEError(f"{self.path}: RVA {rva:#x} outside every section")

    def cstr(self, rva):
        o = self.off(rva)
        end = self.data.index(b"\0", o)
        return self.data[o:end].decode("latin-1")

    def u16(self, rva):
        return struct.unpack_from("<H", self.data, self.off(rva))[0]

    def u32(self, rva):
        return struct.unpack_from("<I", self.data, self.off(rva))[0]

    def section_names(self):
        return [s[0] for s in self.sections]

    def build_id(self):
        """The CodeView (RSDS) signature and age of the debug directory as
        hex, or None."""
        rva, size = self.dirs[6] if len(self.dirs) > 6 else (0, 0)
        if not rva:
            return None
        base = self.off(rva)
        for i in range(size // 28):
            (_, _, _, _, kind, length, _, pointer) = struct.unpack_from("<IIHHIIII", self.data, base + 28 * i)
            if kind == 2 and length >= 24 and self.data[pointer:pointer + 4] == b"RSDS":
                return self.data[pointer + 4:pointer + 24].hex()
        return None

    # -- imports ------------------------------------------------------------
    def imports(self):
        """{dll name: [imported names, or '#ordinal']} in table order."""
        rva, size = self.dirs[1] if len(self.dirs) > 1 else (0, 0)
        result = {}
        if not rva:
            return result
        entry = rva
        while True:
            ilt, stamp, _, name_rva, iat = struct.unpack_from("<IIIII", self.data, self.off(entry))
            if name_rva == 0:
                break
            dll = self.cstr(name_rva)
            names = []
            thunk = ilt or iat
            step = 8 if self.width == 64 else 4
            while True:
                o = self.off(thunk)
                value = struct.unpack_from("<Q" if self.width == 64 else "<I", self.data, o)[0]
                if value == 0:
                    break
                if value >> (63 if self.width == 64 else 31):
                    names.append(f"#{value & 0xFFFF}")
                else:
                    names.append(self.cstr((value & 0x7FFFFFFF) + 2))
                thunk += step
            result.setdefault(dll, []).extend(names)
            entry += 20
        return result

    # -- exports ------------------------------------------------------------
    def exports(self):
        """(export directory time stamp, {name: ordinal}, set of ordinals)."""
        rva, size = self.dirs[0] if self.dirs else (0, 0)
        if not rva:
            return 0, {}, set()
        (_, stamp, _, _, _, base, nfuncs, nnames, funcs, names, ords) = struct.unpack_from(
            "<IIHHIIIIIII", self.data, self.off(rva))
        named = {}
        for i in range(nnames):
            name = self.cstr(self.u32(names + 4 * i))
            named[name] = base + self.u16(ords + 2 * i)
        ordinals = {base + i for i in range(nfuncs) if self.u32(funcs + 4 * i)}
        return stamp, named, ordinals

    # -- resources ----------------------------------------------------------
    def _resource_dir(self, base, rva):
        o = self.off(rva)
        _, stamp, _, _, nnamed, nids = struct.unpack_from("<IIHHHH", self.data, o)
        entries = []
        for i in range(nnamed + nids):
            ident, target = struct.unpack_from("<II", self.data, o + 16 + 8 * i)
            entries.append((ident, target))
        return stamp, entries

    def resource_stamps(self):
        """Time stamps of every resource directory (all should be fixed)."""
        base = self.dirs[2][0] if len(self.dirs) > 2 else 0
        stamps = []
        if not base:
            return stamps

        def walk(rva):
            stamp, entries = self._resource_dir(base, rva)
            stamps.append(stamp)
            for _, target in entries:
                if target & 0x80000000:
                    walk(base + (target & 0x7FFFFFFF))
        walk(base)
        return stamps

    def _resources_of_type(self, type_id):
        base = self.dirs[2][0] if len(self.dirs) > 2 else 0
        if not base:
            return []
        out = []
        _, types = self._resource_dir(base, base)
        for ident, target in types:
            if ident != type_id or not target & 0x80000000:
                continue
            _, names = self._resource_dir(base, base + (target & 0x7FFFFFFF))
            for _, ntarget in names:
                _, langs = self._resource_dir(base, base + (ntarget & 0x7FFFFFFF))
                for _, ltarget in langs:
                    data_rva, size = struct.unpack_from("<II", self.data, self.off(base + ltarget))
                    o = self.off(data_rva)
                    out.append(self.data[o:o + size])
        return out

    def version_info(self):
        """{'FileVersion#': 'a.b.c.d', 'ProductVersion#': ..., text keys...}
        from the first VERSIONINFO resource, or None."""
        blocks = self._resources_of_type(16)
        if not blocks:
            return None
        return parse_version_block(blocks[0])


def _align4(n):
    return (n + 3) & ~3


def _read_block(b, o):
    """One VS_VERSIONINFO-style node: (length, value length, type, key, value
    offset, end)."""
    length, vlen, vtype = struct.unpack_from("<HHH", b, o)
    k = o + 6
    end_key = k
    while b[end_key:end_key + 2] != b"\0\0":
        end_key += 2
    key = b[k:end_key].decode("utf-16-le")
    value_at = _align4(end_key + 2)
    return length, vlen, vtype, key, value_at, o + length


def parse_version_block(b):
    info = {}
    length, vlen, _, key, value_at, end = _read_block(b, 0)
    if key != "VS_VERSION_INFO":
        raise PEError("VERSIONINFO resource without VS_VERSION_INFO")
    if vlen >= 52:
        sig, _, ms, ls, pms, pls = struct.unpack_from("<IIIIII", b, value_at)
        if sig != 0xFEEF04BD:
            raise PEError("VERSIONINFO without fixed file information")
        info["FileVersion#"] = f"{ms >> 16}.{ms & 0xFFFF}.{ls >> 16}.{ls & 0xFFFF}"
        info["ProductVersion#"] = f"{pms >> 16}.{pms & 0xFFFF}.{pls >> 16}.{pls & 0xFFFF}"
    child = _align4(value_at + vlen)
    while child < end:
        clen, _, _, ckey, cval, cend = _read_block(b, child)
        if clen == 0:
            break
        if ckey == "StringFileInfo":
            table = cval
            while table < cend:
                tlen, _, _, _, tval, tend = _read_block(b, table)
                if tlen == 0:
                    break
                s = tval
                while s < tend:
                    slen, svlen, _, skey, sval, send = _read_block(b, s)
                    if slen == 0:
                        break
                    text = b[sval:sval + 2 * svlen].decode("utf-16-le").split("\0")[0]
                    info[skey] = text
                    s = _align4(send)
                table = _align4(tend)
        child = _align4(cend)
    return info
