/*
 * minimal_host.c -- the smallest useful host of the enwfilter library, in
 * C99: prints the text of an Enable Word Processor 3.x document, one line
 * per paragraph, the character codes as they are.
 *
 *   cc -std=c99 minimal_host.c $(pkg-config --cflags --libs enwfilter)
 *   ./a.out letter.enw
 */
#include <stdio.h>
#include <stdlib.h>

#include <enwfilter.h>

/* The host's file handle: the routine slots first, then its own fields. */
typedef struct {
    BlockHandle head;
    FILE *file;
} FileHandle;

static int32_t file_read(BlockHandle *h, void *buffer, uint32_t wanted, uint32_t *got)
{
    FileHandle *f = (FileHandle *)h;
    *got = (uint32_t)fread(buffer, 1, wanted, f->file);
    return ferror(f->file) ? -1 : 0;
}

static int32_t file_seek(BlockHandle *h, int32_t kind, int32_t position)
{
    FileHandle *f = (FileHandle *)h;
    return fseek(f->file, position, kind == VW_SEEK_END ? SEEK_END : SEEK_SET) == 0 ? 0 : -1;
}

static int32_t file_tell(BlockHandle *h, uint32_t *position)
{
    long at = ftell(((FileHandle *)h)->file);
    if (at < 0)
        return -1;
    *position = (uint32_t)at;
    return 0;
}

static int32_t file_close(BlockHandle *h)
{
    (void)h; /* the host closes its own file */
    return 0;
}

static int32_t file_open(BlockHandle **out, int32_t kind, const void *name, int32_t one)
{
    (void)out, (void)kind, (void)name, (void)one;
    return -1; /* this host opens no further files */
}

/* Output routines: each has the exact type of its id.  User1 carries the
 * output stream; User2 is unused here. */
static int32_t on_char(int32_t ch, intptr_t user1, intptr_t user2)
{
    (void)user2;
    fputc(ch, (FILE *)user1);
    return 0;
}

static int32_t on_special_char(int32_t kind, int32_t code, intptr_t user1, intptr_t user2)
{
    (void)user2;
    if (kind == 1 && code == 1)
        fputc('\t', (FILE *)user1);
    return 0;
}

static int32_t on_break(int32_t type, int32_t zero, intptr_t user1, intptr_t user2)
{
    (void)zero, (void)user2;
    if (type == SO_BREAK_PARAGRAPH)
        fputc('\n', (FILE *)user1);
    return 0; /* 0: read on to the end of the text */
}

int main(int argc, char **argv)
{
    VwRtns vw;
    FileHandle in;
    ProcData *proc;
    CharStream *stream = NULL;
    BlockHandle *back = NULL;
    int result = 0;

    if (argc != 2) {
        fprintf(stderr, "usage: %s DOCUMENT\n", argv[0]);
        return 2;
    }
    in.head.close = file_close;
    in.head.read = file_read;
    in.head.slot2 = NULL;
    in.head.seek = file_seek;
    in.head.tell = file_tell;
    in.head.slot5 = NULL;
    in.head.open = file_open;
    in.file = fopen(argv[1], "rb");
    if (!in.file) {
        perror(argv[1]);
        return 1;
    }

    /* The entry table first; every later call goes through it. */
    VwGetRtns(&vw, VW_RTNS_COUNT);

    proc = vw.AllocProc();
    if (!proc) {
        fclose(in.file);
        return 1;
    }
    vw.LocalUp(&in.head, &stream, proc); /* before any SetSoRtn */
    if (!stream) {
        vw.FreeProc(proc);
        fclose(in.file);
        return 1;
    }
    vw.SetUser((intptr_t)stdout, 0, proc);
    vw.SetSoRtn(SO_CHAR, (SoRtn)on_char, proc);
    vw.SetSoRtn(SO_SPECIALCHAR, (SoRtn)on_special_char, proc);
    vw.SetSoRtn(SO_BREAK, (SoRtn)on_break, proc);

    if (vw.StreamOpen(stream, 0, 0, NULL, proc) == VW_ERR_REFUSED) {
        fprintf(stderr, "%s: not an Enable Word Processor 3.x document\n", argv[1]);
        result = 1;
    } else {
        vw.StreamSection(stream, proc);
        vw.StreamRead(stream, proc); /* runs to SoBreak(2, 0): we never stop it */
    }

    vw.StreamClose(stream, proc);
    vw.LocalDown(stream, &back, proc); /* hands back &in.head, not closed */
    vw.FreeProc(proc);
    fclose(in.file);
    return result;
}
