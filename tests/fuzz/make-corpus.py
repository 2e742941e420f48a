#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets into corpus/<target>/: the
cases of the unit tests' tables (AUTOEXEC.BAT files, block edges of the
patch, DOS paths) and key sequences through each dialog. Run it from any
directory; it replaces the files it writes and leaves others alone."""
import os
import struct

base = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'corpus')


def put(target, name, data):
    d = os.path.join(base, target)
    os.makedirs(d, exist_ok=True)
    if isinstance(data, str):
        data = data.encode('latin-1')
    with open(os.path.join(d, name), 'wb') as f:
        f.write(data)


# AUTOEXEC.BAT: the destination line, then the old file.
K = 'C:\\KESTOR'
long = 'X' * 200
autoexec = {
    'six_line_example': "@ECHO OFF\r\nPROMPT $P$G\r\n@SET PATH=C:\\DOS\r\nPATH %PATH%;C:\\UTIL\r\n"
                        "SET TEMP=C:\\TEMP\r\nPATH %PATH%;C:\\WIN\r\n",
    'path_in_any_case_and_rem': "REM PATH C:\\OLD\r\npath c:\\dos\r\nLOADHIGH C:\\DOS\\APPEND /PATH:ON\r\n"
                                "rem path\r\n",
    'premier_is_a_path_line': "PATH C:\\PREMIER\r\n",
    'at_mark_of_the_run': "PATH C:\\DOS\r\n@SET PATH=%PATH%;C:\\UTIL\r\nECHO ON\r\n",
    'blank_before_at': " @PATH C:\\DOS\r\nECHO ON\r\n",
    'new_line_in_first_run': "PATH C:\\DOS\r\npath c:\\kestor;%path%\r\nECHO ON\r\n",
    'new_line_in_later_run': "PATH C:\\DOS\r\nECHO ON\r\nPATH C:\\KESTOR;%PATH%\r\n",
    'empty': "",
    'no_path_line': "@ECHO OFF\r\nPROMPT $P$G\r\n",
    'run_ends_the_file_at': "ECHO OFF\r\n@PATH C:\\DOS\r\n",
    'path_beyond_127': "ECHO " + long + " PATH\r\nECHO ON\r\n",
    'rem_beyond_127': "PATH C:\\DOS;" + long + "REM\r\n",
    'long_line_after_run': "PATH C:\\DOS\r\nSET X=" + long + "\r\n",
    'last_line_unended': "ECHO OFF\r\nPATH C:\\DOS",
    'ctrl_z_ends_input': "PATH C:\\DOS\r\n\x1aECHO GONE\r\n",
    'lf_only_and_nul': "ECHO A\0B\nPATH C:\\D\0S\n",
    'lone_cr': "PATH\rREM\r\nECHO\r",
    'cr_only_line_ends': "@ECHO OFF\rPATH C:\\DOS\rCLS\r",
    'cr_lf_across_blocks': "PATH C:\\DOS;" + "D" * 499 + "\r\nECHO ON\r\n",
    'names_ending_in_path': "PATH C:\\DOS\r\nSET NLSPATH=%DOSDIR%\\NLS\r\nSET Z_PATH=\\\\server\\share\r\n"
                            ":2  PATH\r\n:: Set the PATH= statement\r\n@REM PATH\r\n",
    'ctrl_z_inside_a_line': "PATH C:\\DOS\x1aJUNK\r\n",
}
for name, text in autoexec.items():
    put('autoexec_fuzz', name, K + "\n" + text)
put('autoexec_fuzz', 'lower_case_destination', "c:\\kestor\nPATH c:\\kestor;%PATH%\r\nECHO ON\r\n")
put('autoexec_fuzz', 'shell_characters', "C:\\A>B%X%|Y\nPATH C:\\DOS\r\n")
put('autoexec_fuzz', 'long_destination', "C:\\" + "D" * 124 + "\nPATH C:\\DOS\r\nECHO\r\n")


# The patch: three mask bytes, then the file.
def filler(n, seed=7):
    out = bytearray()
    x = seed
    for _ in range(n):
        x = (x * 1103515245 + 12345) & 0xffffffff
        b = (x >> 23) & 0xff
        if b in (ord('T'), ord('X')):
            b = ord('.')
        out.append(b)
    return bytes(out)


B = 2048
put('patch_fuzz', 't_last_of_full_block', b'DOC' + filler(B - 1) + b'TXT' + filler(20))
put('patch_fuzz', 'tx_last_of_full_block', b'DOC' + filler(B - 2) + b'TXT' + filler(20))
put('patch_fuzz', 't_then_one_byte', b'DOC' + filler(B - 1) + b'TX')
put('patch_fuzz', 'full_block_ends_t', b'DOC' + filler(B - 1) + b'T')
put('patch_fuzz', 'full_block_ends_tx', b'DOC' + filler(B - 2) + b'TX')
put('patch_fuzz', 'run_in_lookahead_bytes', b'ABC' + filler(B - 1) + b'TXTXT' + filler(B - 8) + b'TX' + b'TTXT')
put('patch_fuzz', 'last_three_bytes', b'DOC' + filler(100) + b'*.TXT')
put('patch_fuzz', 'overlaps', b'DOC' + b'TXTXT TTXT TXXT TXTTXT txt T.X.T')
put('patch_fuzz', 'two_letters_and_nul', b'DO\0' + b'*.TXT' + filler(30))
put('patch_fuzz', 'mask_is_txt', b'TXT' + b'TTXTXTT')
put('patch_fuzz', 'empty', b'DOC')

# DOS paths: a current directory line, then the path.
paths = [("", "C:\\DOS\\QBASIC.EXE"), ("", "c:/dos/qbasic.exe"), ("C:\\Work", "notes.TXT"),
         ("C:\\Work", "..\\DOS"), ("C:\\Work", "C:"), ("", "\\..\\.."),
         ("", "C:\\..\\..\\..\\etc\\passwd"), ("", "C:\\DOS\\..\\..\\Work\\..\\DOS\\.\\QBASIC.EXE"),
         ("C:\\CASE", "rEADME"), ("D:\\Deep", "..\\..\\.."), ("D:", "d:..\\sub\\x"),
         ("Z:\\ZED", "file"), ("", "Q:\\X"), ("", "?:FILE"), ("C:\\...", "..\\...\\..x"),
         ("C:\\a..b", "C:\\long HOST name\\..\\a\\b"), ("C:\\gone\\deeper", "..\\..\\..\\x"),
         ("", "Z:..\\..\\..")]
for i, (directory, path) in enumerate(paths):
    put('dos_path_fuzz', 'table_%02d' % i, directory + "\n" + path)
# A search path: drives, relative and empty elements, an unmapped drive.
put('dos_path_fuzz', 'search_list', "C:\\\nC:\\DOS;D:Deep;c:case;;Z:\\ZED;Q:\\X")
# A NUL in a path: the host would read "..\0x" as the root's parent.
put('dos_path_fuzz', 'nul_then_dotdot', b'C:\\\n..\0x')

# Keys: scenario byte (scenario + 7 for the installer's variant), parameter,
# text length, the text, then BIOS codes, two bytes each, low byte first.
ESC, ENTER, BKSP, F1 = 0x011B, 0x1C0D, 0x0E08, 0x3B00
HOME, LEFT, RIGHT, END, INS, DEL = 0x4700, 0x4B00, 0x4D00, 0x4F00, 0x5200, 0x5300
ALTX, CTRLC, BRK, CTRLX = 0x2D00, 0x2E03, 0x0000, 0x2D18
FIELD, CHOICE, QUESTION, INFORMATION, EXIT_BOX, HELP, INSTALLATION = range(7)


def ch(c):
    return ord(c)


def keys(*codes):
    return b''.join(struct.pack('<H', c) for c in codes)


def typed(text):
    return keys(*[ch(c) for c in text])


def kb(scenario, installer, param, text, *codes):
    return bytes([scenario + 7 * installer, param, len(text)]) + text + keys(*codes)


put('keyboard_fuzz', 'mask_doc_enter', kb(FIELD, 0, 0, b'', BKSP, ch('D'), ch('O'), ch('C'), ch('X'), ENTER))
put('keyboard_fuzz', 'mask_edit_keys',
    kb(FIELD, 0, 0, b'', INS, HOME, ch('a'), RIGHT, RIGHT, LEFT, DEL, END, ch('b'), CTRLX, ch('c'), ENTER))
put('keyboard_fuzz', 'mask_help_and_quit_no', kb(FIELD, 0, 0, b'', F1, ESC, ALTX, ch('N'), ch('Z'), ENTER))
put('keyboard_fuzz', 'mask_quit_yes', kb(FIELD, 0, 0, b'', ALTX, ch('Y')))
put('keyboard_fuzz', 'destination_typing',
    kb(FIELD, 1, 0, b'', CTRLX) + typed('D:\\A VERY LONG DIRECTORY') + keys(HOME, INS, ch('E'), ENTER))
put('keyboard_fuzz', 'destination_break', kb(FIELD, 1, 0, b'', ch('x'), BRK, ch('y')))
put('keyboard_fuzz', 'destination_help_esc', kb(FIELD, 1, 0, b'', F1, ESC, ESC))
put('keyboard_fuzz', 'width_one_field', kb(FIELD, 0, 1, b'', ch('a'), BKSP, DEL, LEFT, RIGHT, ENTER))
put('keyboard_fuzz', 'choice_right_enter', kb(CHOICE, 1, 0, b'', LEFT, RIGHT, ch('q'), F1, ESC, ENTER))
put('keyboard_fuzz', 'choice_esc', kb(CHOICE, 1, 1, b'', RIGHT, ESC))
put('keyboard_fuzz', 'question_yes',
    kb(QUESTION, 1, 1, b'Do you want to install into your current directory? ', ch('y')))
put('keyboard_fuzz', 'question_help_no',
    kb(QUESTION, 1, 1, b'Error: directory\n\nDo you wish to create it? ', F1, ESC, ch('N')))
put('keyboard_fuzz', 'question_selmask_esc', kb(QUESTION, 0, 1, b'Quit?', ESC, ch('N')))
put('keyboard_fuzz', 'information_long_lines', kb(INFORMATION, 0, 1, b'A' * 70 + b'\n' * 12 + b'end', ch(' ')))
put('keyboard_fuzz', 'information_installer_ctrl_c', kb(INFORMATION, 1, 0, b'line one\nline two', CTRLC))
put('keyboard_fuzz', 'exit_box_key', kb(EXIT_BOX, 1, 1, b'!! Fatal Error !!\n\nUpdate aborted.', ENTER))
put('keyboard_fuzz', 'help_alt_x_no', kb(HELP, 0, 0, b'', ch('a'), ALTX, ch('N')))
put('keyboard_fuzz', 'help_installer_esc', kb(HELP, 1, 0, b'', ch('a'), ESC))
# The information dialog (parameter: 1 floppies, 2 no room, 4 Caps Lock off):
# hard disk (and a key for the box that says there is no floppy), a new
# directory on D:, then yes.
put('keyboard_fuzz', 'installation_new_directory',
    kb(INSTALLATION, 1, 4, b'', ENTER, ch(' '), CTRLX) + typed('D:\\NEW') + keys(ENTER) + typed('Y'))
put('keyboard_fuzz', 'installation_floppy_b',
    kb(INSTALLATION, 1, 5, b'', LEFT, ENTER, RIGHT, ENTER, CTRLX) + typed('C:\\') + keys(ENTER))
put('keyboard_fuzz', 'installation_current_directory',
    kb(INSTALLATION, 1, 4, b'', ENTER, CTRLX, ENTER) + typed('y'))
put('keyboard_fuzz', 'installation_no_room',
    kb(INSTALLATION, 1, 2, b'', ENTER, ch(' '), ENTER) + typed('Y') + keys(ENTER))
put('keyboard_fuzz', 'installation_blank_and_backslash',
    kb(INSTALLATION, 1, 0, b'', ENTER, CTRLX) + typed('c:\\a b\\') + keys(ENTER) + typed('N')
    + keys(CTRLX) + typed('c:\\kestor\\') + keys(ENTER) + typed('Y'))

# Key scripts as DOS_KEYS writes them.
scripts = {
    'named_keys': "{Esc}{Enter}{Tab}{Bksp}{Del}{Ins}{Home}{End}{Left}{Right}{Up}{Down}{Break}",
    'function_keys': "{F1}{f10}{F11}{F0}{F010}",
    'alt_and_ctrl': "{Alt-X}{alt-q}{Ctrl-C}{ctrl-z}{Alt-1}{Ctrl-}",
    'until_and_braces': "x{{y{Until:Press any key}{Esc}{until:}{Until:{}",
    'cp437_characters': "\u00e4\u2591\u2550\u00a7",
    'unclosed': "abc{Esc",
    'long_function_key_number': "{F4294967297}",
}
for name, text in scripts.items():
    put('key_script_fuzz', name, text.encode('utf-8'))

# FAT images made by mkfs.fat (and mtools for files, sfdisk for partition
# tables), written as the sparse form the image fuzzer reads: the size in
# sectors, a partition number, then the sectors that are not all zero, as
# pieces of at most 4096 bytes. Skipped where the tools are missing.
import shutil
import subprocess
import tempfile


def sparse(image, partition):
    with open(image, 'rb') as f:
        data = f.read()
    out = struct.pack('<IB', len(data) // 512, partition)
    at = 0
    while at < len(data):
        sector = data[at:at + 512]
        if sector.count(0) == len(sector):
            at += 512
            continue
        end = at + 512
        while end < len(data) and end - at < 4096 and data[end:end + 512].count(0) != 512:
            end += 512
        out += struct.pack('<IH', at, end - at) + data[at:end]
        at = end
    return out


def fat_images():
    if not all(shutil.which(t) for t in ('mkfs.fat', 'mcopy', 'mmd', 'sfdisk')):
        print('mkfs.fat, mtools or sfdisk missing: no FAT image corpus')
        return
    env = dict(os.environ, MTOOLS_SKIP_CHECK='1')
    with tempfile.TemporaryDirectory() as d:
        img = os.path.join(d, 'disk.img')

        def sh(cmd):
            subprocess.run(cmd, shell=True, check=True, cwd=d, env=env,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

        def files(target):
            sh("printf 'hello\\r\\n' > a.txt && head -c 5000 /dev/zero | tr '\\0' x > b.bin")
            sh('mmd -i %s ::DOS ::DOS/SUB' % target)
            sh('mcopy -i %s a.txt ::README.TXT' % target)
            sh("mcopy -i %s b.bin '::DOS/Long File Name.bin'" % target)

        kinds = {
            'floppy_fat12': ('mkfs.fat -C disk.img 1440', 'disk.img', 0),
            'whole_disk_fat16': ('mkfs.fat -F 16 -C disk.img 16384', 'disk.img', 0),
            'whole_disk_fat32': ('mkfs.fat -F 32 -s 1 -C disk.img 34000', 'disk.img', 0),
            'partitioned_fat16': ("truncate -s 9M disk.img && echo 'start=2048, type=6' | sfdisk -q disk.img && "
                                  'mkfs.fat -F 16 -s 1 --offset 2048 disk.img 8192', 'disk.img@@1048576', 0),
            'second_partition_fat12': ("truncate -s 4M disk.img && printf 'start=64, size=64, type=83\\n"
                                       "start=128, type=1\\n' | sfdisk -q disk.img && "
                                       'mkfs.fat -F 12 --offset 128 disk.img 1984', 'disk.img@@65536', 2),
        }
        for name, (make, target, partition) in kinds.items():
            for f in os.listdir(d):
                os.remove(os.path.join(d, f))
            sh(make)
            put('fat_image_fuzz', name + '_empty', sparse(img, partition))
            files(target)
            put('fat_image_fuzz', name + '_with_files', sparse(img, partition))



def claiming(seed, total_sectors, fat_sectors, sectors_per_cluster=1):
    """A sparse image whose boot sector (in its first piece, at offset 0)
    claims a volume of total_sectors with FATs of fat_sectors each, the
    image as long as the claim."""
    data = bytearray(seed)
    assert struct.unpack_from('<IH', data, 5)[0] == 0
    boot = 5 + 6
    data[boot + 13] = sectors_per_cluster
    struct.pack_into('<H', data, boot + 19, 0)
    struct.pack_into('<I', data, boot + 32, total_sectors)
    struct.pack_into('<I', data, boot + 36, fat_sectors)
    struct.pack_into('<I', data, 0, total_sectors)
    return bytes(data)


def large_claims():
    """Volumes that claim more than any image here holds: 268 million
    clusters (a FAT of 1 GiB, refused), and just under and just over the
    largest volume that opens."""
    seed_path = os.path.join(base, 'fat_image_fuzz', 'whole_disk_fat32_with_files')
    if not os.path.exists(seed_path):
        return
    with open(seed_path, 'rb') as f:
        seed = f.read()
    reserved = struct.unpack_from('<H', seed, 5 + 6 + 14)[0]
    for name, clusters in (('fat32_claims_268m_clusters', 0x0FFFFFF0 - 2),
                           ('fat32_claims_8m_clusters', 8 << 20),
                           ('fat32_claims_8m_and_one_clusters', (8 << 20) + 1)):
        fat_sectors = ((clusters + 2) * 4 + 511) // 512
        total = reserved + 2 * fat_sectors + clusters
        put('fat_image_fuzz', name, claiming(seed, total, fat_sectors))


fat_images()
large_claims()
