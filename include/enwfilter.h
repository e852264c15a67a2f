/*
 * enwfilter.h -- the host interface of the "Enable Word Processor 3.x"
 * document filter.
 *
 * A viewing host loads libenwfilter, fills an entry table with VwGetRtns and
 * makes every later call through that table.  For each document, in order:
 *
 *   VwAllocProc                     a ProcData record for the document
 *   VwLocalUp(block, &stream, p)    wraps the host's BlockHandle in a
 *                                   CharStream; puts SODummy in every
 *                                   output routine slot
 *   VwSetUser, VwSetSoRtn...        user values and the host's routines
 *   VwStreamOpen                    checks the header (0, or -7: refused)
 *   VwStreamSection                 announces the one section
 *   VwStreamRead...                 decodes until the host stops at a
 *                                   paragraph break or the text ends
 *   VwStreamTell + VwGetData        remembers a position (660-byte save area)
 *   VwSetData + VwStreamSeek        returns to a remembered position
 *   VwStreamClose, VwLocalDown, VwFreeProc
 *
 * VwLocalDown hands the BlockHandle back unclosed: the host owns it.
 * Everything a document needs lives in its ProcData and CharStream, so
 * several documents may be open at once, on one thread or on several; the
 * calls for one document are made one at a time.
 *
 * Target: x86-64 Linux, C linkage, natural alignment.  This header compiles
 * as C99 and as C++; every record layout is checked by static assertions.
 */
#ifndef ENWFILTER_H
#define ENWFILTER_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(ENWFILTER_BUILDING)
#define VW_API __attribute__((visibility("default")))
#else
#define VW_API
#endif

#define ENWFILTER_VERSION_MAJOR 1
#define ENWFILTER_VERSION_MINOR 0
#define ENWFILTER_VERSION_PATCH 0
#define ENWFILTER_VERSION_STRING "1.0.0"

/* ------------------------------------------------------------------------ */
/* Results                                                                   */

#define VW_OK 0             /* success */
#define VW_ERR_IO (-1)      /* a failed input operation */
#define VW_ERR_REFUSED (-7) /* VwStreamOpen: not an Enable Word Processor 3.x document */

/* ------------------------------------------------------------------------ */
/* Block I/O handle: the host's open file.                                   */

typedef struct BlockHandle BlockHandle;

/* The host's routines.  Each returns 0 for success, anything else for
 * failure. */
typedef int32_t (*BlockCloseRtn)(BlockHandle *handle); /* result ignored */
/* Read up to `wanted` bytes into `buffer`; store the count read at `got`. */
typedef int32_t (*BlockReadRtn)(BlockHandle *handle, void *buffer, uint32_t wanted, uint32_t *got);
/* kind 0: `position` from the start of the file; kind 2: from its end. */
typedef int32_t (*BlockSeekRtn)(BlockHandle *handle, int32_t kind, int32_t position);
/* Store the current offset from the start of the file at `position`. */
typedef int32_t (*BlockTellRtn)(BlockHandle *handle, uint32_t *position);
/* Open a further file and store its handle at `out`.  kind 1: `nameOrRequest`
 * is the file name as zero-terminated text; kind 9: it is a BaseNameRequest.
 * `one` is always 1. */
typedef int32_t (*BlockOpenRtn)(BlockHandle **out, int32_t kind, const void *nameOrRequest, int32_t one);
typedef void (*BlockUnusedRtn)(void); /* slots 2 and 5: never called */

/* The head of a host's handle: routine slots 0 to 6, in slot order.  A host
 * embeds this as the first member of its own record and keeps its own fields
 * after it.  The filter never creates, copies or frees a handle. */
struct BlockHandle {
    BlockCloseRtn close;   /* slot 0 */
    BlockReadRtn read;     /* slot 1 */
    BlockUnusedRtn slot2;  /* slot 2, never called */
    BlockSeekRtn seek;     /* slot 3 */
    BlockTellRtn tell;     /* slot 4 */
    BlockUnusedRtn slot5;  /* slot 5, never called */
    BlockOpenRtn open;     /* slot 6 */
};

#define VW_BLOCK_OPEN_NAME 1     /* open kind: open by the name as given */
#define VW_BLOCK_OPEN_BASENAME 9 /* open kind: open by a BaseNameRequest */
#define VW_SEEK_SET 0            /* seek kind / whence: from the start */
#define VW_SEEK_CUR 1            /* whence (VwCharSeek only): from the stream's position */
#define VW_SEEK_END 2            /* seek kind / whence: from the end */

/* What the open routine receives with kind 9: the parent handle and the last
 * component of the name whose open by kind 1 failed.  Valid only during the
 * call. */
typedef struct BaseNameRequest {
    BlockHandle *Parent;
    char BaseName[256];
} BaseNameRequest;

/* The value that VwBlockOpen returns in place of a handle when the open
 * fails (not null). */
#define VW_BLOCK_FAILED ((BlockHandle *)(intptr_t)-1)

/* ------------------------------------------------------------------------ */
/* Buffered character stream over a BlockHandle.                             */

#define VW_STREAM_BUFSIZE 2048

/* Between reads the stream's position is BufPos + BufLen - Avail; while Avail
 * is above 0, Next is Buf + (BufLen - Avail).  Hosts treat it as opaque. */
typedef struct CharStream {
    int16_t Avail;                   /* bytes of Buf not yet read; negative past the end */
    uint32_t BufLen;                 /* bytes placed in Buf by the last refill */
    uint32_t BufPos;                 /* file offset of Buf[0] */
    uint8_t Buf[VW_STREAM_BUFSIZE];  /* the buffer */
    uint8_t *Next;                   /* next byte of Buf to read */
    BlockHandle *Block;              /* the handle read from; not owned */
} CharStream;

/* The value that VwCharBlockOpen returns in place of a stream when the open
 * fails (not null). */
#define VW_STREAM_FAILED ((CharStream *)(intptr_t)-1)

/* ------------------------------------------------------------------------ */
/* Output routines.                                                          */

/* Output routine ids: the slot of each in VwSetSoRtn.  Ids 2, 14 to 25 and
 * 27 to 65 can be installed but are never called. */
#define SO_CHAR 1         /* SoCharRtn: one character code, unchanged */
#define SO_SPECIALCHAR 3  /* SoSpecialCharRtn: (1, 1) a tab; (4, 2) marker code 10 */
#define SO_CHARATTR 4     /* SoCharAttrRtn: attribute id 2, 3, 4, 10 or 11; 1 on, 0 off */
#define SO_CHARHEIGHT 5   /* SoCharHeightRtn: the character height (24) */
#define SO_PARAALIGN 6    /* SoParaAlignRtn: 4 justified, 1 otherwise */
#define SO_PARAINDENTS 7  /* SoParaIndentsRtn: three twip values */
#define SO_TABSBEGIN 8    /* SoTabsRtn: a tab table follows */
#define SO_TABSEND 9      /* SoTabsRtn: the tab table is complete */
#define SO_TABSTOP 10     /* SoTabStopRtn: one stop, valid during the call */
#define SO_PARAMARGINS 11 /* SoParaMarginsRtn: left and right margin, twips */
#define SO_REGION 12      /* SoRegionRtn: (1, 3), (2, 3) or (3, 1) */
#define SO_BREAK 13       /* SoBreakRtn: break type, then 0 */
#define SO_SECTION 26     /* SoSectionRtn: 0 */
#define SO_RTN_COUNT 65   /* slots, for ids 1 to 65 */

/* Break types that SoBreak receives. */
#define SO_BREAK_PARAGRAPH 1    /* end of a paragraph; answer 1 to stop the read call */
#define SO_BREAK_END 2          /* end of the text */
#define SO_BREAK_REGION_START 6 /* a region starts; SoRegion follows */
#define SO_BREAK_REGION_END 7   /* a region ends */

/* What SoSpecialChar receives: a kind, then a code. */
#define SO_SPECIAL_TAB_KIND 1    /* with SO_SPECIAL_TAB_CODE: a tab in a text line */
#define SO_SPECIAL_TAB_CODE 1
#define SO_SPECIAL_MARK_KIND 4   /* with SO_SPECIAL_MARK_CODE: marker code 10 */
#define SO_SPECIAL_MARK_CODE 2

/* Attribute ids that SoCharAttr receives, one per bit of AttrBits, named by
 * how enwconv shows them. */
#define SO_ATTR_BOLD 2
#define SO_ATTR_UNDERLINE 3
#define SO_ATTR_ITALIC 4
#define SO_ATTR_SHADED 10
#define SO_ATTR_STRIKE 11
#define SO_ATTR_ON 1             /* second argument of SoCharAttr */
#define SO_ATTR_OFF 0

/* What SoParaAlign receives. */
#define SO_ALIGN_LEFT 1          /* the ruler in force does not justify */
#define SO_ALIGN_JUSTIFY 4       /* the ruler in force justifies */

/* TabRecord.Type. */
#define SO_TAB_LEFT 1            /* text starts at the stop */
#define SO_TAB_RIGHT 2           /* text ends at the stop */
#define SO_TAB_CENTER 3          /* text is centred on the stop */
#define SO_TAB_DECIMAL 4         /* the decimal point (TabRecord.Char) at the stop */
#define SO_TAB_DECIMAL_CHAR 46   /* "." */

/* What SoRegion receives: a region kind, then a value. */
#define SO_REGION_CODE1 1        /* opened by marker code 1 */
#define SO_REGION_CODE2 2        /* opened by marker code 2 */
#define SO_REGION_CODE3 3        /* opened by marker code 3 or 16 */
#define SO_REGION_VALUE_CODE12 3 /* the value sent with kinds 1 and 2 */
#define SO_REGION_VALUE_CODE3 1  /* the value sent with kind 3 */

/* Units: 144 twips per ruler column. */
#define VW_TWIPS_PER_COLUMN 144

/* The one type a slot holds.  A host casts its routine to SoRtn for
 * VwSetSoRtn; the filter casts it back to the exact type of the slot's id
 * before calling it.  Every routine takes its own arguments, then User1, then
 * User2, and returns int32_t; only SoBreak's answer to type 1 is used. */
typedef void (*SoRtn)(void);

typedef struct TabRecord TabRecord;
typedef int32_t (*SoCharRtn)(int32_t ch, intptr_t user1, intptr_t user2);
typedef int32_t (*SoSpecialCharRtn)(int32_t kind, int32_t code, intptr_t user1, intptr_t user2);
typedef int32_t (*SoCharAttrRtn)(int32_t attr, int32_t on, intptr_t user1, intptr_t user2);
typedef int32_t (*SoCharHeightRtn)(int32_t height, intptr_t user1, intptr_t user2);
typedef int32_t (*SoParaAlignRtn)(int32_t align, intptr_t user1, intptr_t user2);
typedef int32_t (*SoParaIndentsRtn)(int32_t left, int32_t right, int32_t firstLine, intptr_t user1, intptr_t user2);
typedef int32_t (*SoTabsRtn)(intptr_t user1, intptr_t user2);
typedef int32_t (*SoTabStopRtn)(const TabRecord *tab, intptr_t user1, intptr_t user2);
typedef int32_t (*SoParaMarginsRtn)(int32_t left, int32_t right, intptr_t user1, intptr_t user2);
typedef int32_t (*SoRegionRtn)(int32_t kind, int32_t value, intptr_t user1, intptr_t user2);
typedef int32_t (*SoBreakRtn)(int32_t type, int32_t zero, intptr_t user1, intptr_t user2);
typedef int32_t (*SoSectionRtn)(int32_t section, intptr_t user1, intptr_t user2);

/* One tab stop as SoTabStop receives it.  Type: 1 left (kind 0 and any
 * unknown kind), 2 (kind 1), 3 centred (kind 2, a repeated "^"), 4 decimal
 * (kind 3, "N"), whose Char is 46 ("."); Position in twips. */
struct TabRecord {
    int16_t Type;
    int16_t Char;
    int16_t Reserved; /* always 0 */
    /* 2 bytes of alignment gap, not written */
    int32_t Position;
};

/* ------------------------------------------------------------------------ */
/* The per-document record.                                                  */

/* One entry of the tab table. */
typedef struct TabStop {
    int16_t Column; /* ruler column, 0 the ruler's first */
    int16_t Kind;   /* 0 left, 2 centred, 3 decimal (see TabRecord) */
} TabStop;

#define VW_TAB_MAX 160      /* entries of ProcData.Tabs */
#define VW_SAVEDATA_SIZE 660 /* bytes that VwGetData and VwSetData copy */

/* The save area: the first 660 bytes of ProcData, which VwGetData copies out
 * and VwSetData copies back.  Opaque to hosts. */
typedef struct SaveData {
    uint8_t Bytes[VW_SAVEDATA_SIZE];
} SaveData;

/* Everything the filter knows about one document.  Allocate it with
 * VwAllocProc and release it with VwFreeProc.  The fields from SeekPos to
 * Tabs form the save area. */
typedef struct ProcData {
    uint32_t SeekPos;            /* position recorded by VwStreamTell */
    int32_t RulerPos;            /* offset of the last applied ruler line; -1 none */
    int16_t AtEnd;               /* nonzero once the text has ended */
    uint8_t AttrBits;            /* character attributes in force */
    uint8_t LineState;           /* what the read loop does next */
    uint8_t BlockState;          /* kind of the last flagged line header */
    uint8_t MarkerState;         /* region opened by the last region-start marker */
    uint8_t Justify;             /* 1 when the ruler in force justifies */
    uint8_t LineFlags;           /* flag byte of the current line header */
    uint8_t LeftCol;             /* left margin, ruler column */
    uint8_t RightCol;            /* right margin, ruler column */
    int16_t CharHeight;          /* character height, 24 */
    TabStop Tabs[VW_TAB_MAX];    /* tab stops of the ruler in force */
    /* end of the save area */
    uint8_t NoBreak;             /* nonzero: the line end does not end the paragraph */
    int16_t LineLen;             /* body bytes of the current line record */
    int16_t TextLen;             /* of those, the text bytes */
    int16_t TabCount;            /* Tabs entries in use, 0 to 160 */
    SoRtn SoRtnTable[SO_RTN_COUNT]; /* output routines, slot id - 1 */
    intptr_t User1;              /* passed to every output routine */
    intptr_t User2;              /* passed to every output routine */
} ProcData;

/* ------------------------------------------------------------------------ */
/* Document information.                                                     */

/* What VwStreamOpen fills in when the host passes one. */
typedef struct FileInfo {
    uint16_t FormatTag;   /* 120 */
    uint16_t FormatCount; /* 1 */
    char FormatName[26];  /* "Enable Word Processor 3.x" */
} FileInfo;

/* One format record of VwEnwOverlayId. */
typedef struct VwOverlayRecord {
    uint16_t FormatId;   /* 1046 */
    uint8_t FormatTag;   /* 120 */
    char FormatName[41]; /* "Enable Word Processor 3.x", zero filled */
} VwOverlayRecord;

#define VW_FORMAT_ID 1046
#define VW_FORMAT_NAME "Enable Word Processor 3.x"

/* The formats this filter reads: one record. */
VW_API extern const VwOverlayRecord VwEnwOverlayId[1];

/* Information ids of VwGetInfo, with what each writes into the buffer.
 * Values are unsigned 16-bit unless said otherwise. */
#define VWINFO_SAVESIZE 1   /* 660, the size of the save area */
#define VWINFO_VALUE2 2     /* 672 */
#define VWINFO_VALUE3 3     /* 0 */
#define VWINFO_VALUE4 4     /* 400 */
#define VWINFO_VALUE5 5     /* 440 */
#define VWINFO_VALUE6 6     /* 1 */
#define VWINFO_FORMATIDS 7  /* the format id of each record: 1046 */
#define VWINFO_BUILDDATE 8  /* "Mmm dd yyyy" and a zero byte: 12 bytes */
#define VWINFO_BUILDTIME 9  /* "hh:mm:ss" and a zero byte: 9 bytes */
#define VWINFO_VALUE10 10   /* 0 */
#define VWINFO_VALUE11 11   /* 0 */
#define VWINFO_MARKER 12    /* VWINFO_MARKER_VALUE as one 32-bit word */
#define VWINFO_MARKER_VALUE 0x33574E45u /* "ENW3" in memory order */

/* ------------------------------------------------------------------------ */
/* Entry points: lifecycle and information.                                  */

/* A new record, contents not cleared; null when memory is exhausted. */
VW_API ProcData *VwAllocProc(void);
/* Releases a record from VwAllocProc; null does nothing. */
VW_API void VwFreeProc(ProcData *proc);
/* Makes a CharStream over `block` and stores it at `streamOut` (null when
 * memory is exhausted); puts SODummy in all 65 routine slots. */
VW_API void VwLocalUp(BlockHandle *block, CharStream **streamOut, ProcData *proc);
/* Releases `stream` and stores its BlockHandle, not closed, at `blockOut`.
 * `stream` must not be null. */
VW_API void VwLocalDown(CharStream *stream, BlockHandle **blockOut, ProcData *proc);
/* Stores the two values that every output call passes last. */
VW_API void VwSetUser(intptr_t user1, intptr_t user2, ProcData *proc);
/* Installs `routine` for output routine `id` (1 to 65; others are ignored);
 * null puts SODummy back. */
VW_API void VwSetSoRtn(int16_t id, SoRtn routine, ProcData *proc);
/* Writes the value of information id `id` into `buffer` and returns 1; 0 and
 * nothing written for an unknown id.  `third` is ignored.  The buffer must
 * hold the bytes the id writes (at most 12). */
VW_API int32_t VwGetInfo(void *buffer, uint16_t id, void *third);
/* Copies the 660-byte save area out of `proc`. */
VW_API void VwGetData(void *buffer, ProcData *proc);
/* Copies a 660-byte save area into `proc`; nothing after it changes. */
VW_API void VwSetData(const void *buffer, ProcData *proc);
/* Do nothing. */
VW_API void VwStreamClose(CharStream *stream, ProcData *proc);
VW_API void VwStreamReadRecord(CharStream *stream, intptr_t record, ProcData *proc);
VW_API void VwDoSpecial(intptr_t a, intptr_t b, intptr_t c, intptr_t d, intptr_t e, ProcData *proc);
VW_API void VwGetSectionData(void *buffer, ProcData *proc);
VW_API void VwSetSectionData(void *buffer, ProcData *proc);
/* The do-nothing routine every slot starts with; returns 0.  The filter
 * never calls a slot that holds it. */
VW_API int32_t SODummy(void);
/* `size` zero bytes from the heap (release with free), or null when memory
 * is exhausted.  `second` is ignored. */
VW_API void *SUAlloc(uint32_t size, intptr_t second);

/* ------------------------------------------------------------------------ */
/* Entry points: decoding.                                                   */

/* Fills `info` (if not null) and the record's starting values, then checks
 * the six-byte header.  0: accepted, the stream stands at the first line
 * record; -7: refused (also for a file shorter than six bytes).  `arg2` and
 * `arg3` are ignored. */
VW_API int32_t VwStreamOpen(CharStream *stream, intptr_t arg2, intptr_t arg3, FileInfo *info, ProcData *proc);
/* Sends SoSection(0); returns 0. */
VW_API int32_t VwStreamSection(CharStream *stream, ProcData *proc);
/* Restates the layout in force, then decodes line records until the host
 * answers 1 to SoBreak(1, 0) or the text ends (SoBreak(2, 0)).  Returns 0.
 * Characters go out in runs: a run of SoChar calls uses the routine and user
 * values in force at its start, and the stream is moved past the run at its
 * end.  Take or restore positions between read calls or inside SoBreak(1, 0),
 * where the stream stands at the start of a line record. */
VW_API int32_t VwStreamRead(CharStream *stream, ProcData *proc);
/* Records the stream's position in the save area; returns 0. */
VW_API int32_t VwStreamTell(CharStream *stream, ProcData *proc);
/* After VwSetData: rebuilds the tab table and margins from the last applied
 * ruler and moves the stream to the saved position.  No output; returns 0. */
VW_API int32_t VwStreamSeek(CharStream *stream, ProcData *proc);

/* ------------------------------------------------------------------------ */
/* The entry table.                                                          */

typedef int32_t (*VwStreamOpenFn)(CharStream *, intptr_t, intptr_t, FileInfo *, ProcData *);
typedef int32_t (*VwStreamSectionFn)(CharStream *, ProcData *);
typedef int32_t (*VwStreamReadFn)(CharStream *, ProcData *);
typedef int32_t (*VwStreamTellFn)(CharStream *, ProcData *);
typedef int32_t (*VwStreamSeekFn)(CharStream *, ProcData *);
typedef int32_t (*VwGetInfoFn)(void *, uint16_t, void *);
typedef void (*VwGetDataFn)(void *, ProcData *);
typedef void (*VwSetDataFn)(const void *, ProcData *);
typedef void (*VwLocalUpFn)(BlockHandle *, CharStream **, ProcData *);
typedef void (*VwLocalDownFn)(CharStream *, BlockHandle **, ProcData *);
typedef ProcData *(*VwAllocProcFn)(void);
typedef void (*VwFreeProcFn)(ProcData *);
typedef void (*VwSetUserFn)(intptr_t, intptr_t, ProcData *);
typedef void (*VwSetSoRtnFn)(int16_t, SoRtn, ProcData *);
typedef void (*VwStreamCloseFn)(CharStream *, ProcData *);
typedef void (*VwStreamReadRecordFn)(CharStream *, intptr_t, ProcData *);
typedef void (*VwDoSpecialFn)(intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, ProcData *);

/* The host's entry table: 19 slots of one address each, in this order. */
typedef struct VwRtns {
    VwStreamOpenFn StreamOpen;             /* slot 0 */
    VwStreamSectionFn StreamSection;       /* slot 1 */
    VwStreamReadFn StreamRead;             /* slot 2 */
    VwStreamTellFn StreamTell;             /* slot 3 */
    VwStreamSeekFn StreamSeek;             /* slot 4 */
    VwGetInfoFn GetInfo;                   /* slot 5 */
    VwGetDataFn GetData;                   /* slot 6 */
    VwSetDataFn SetData;                   /* slot 7 */
    VwLocalUpFn LocalUp;                   /* slot 8 */
    VwLocalDownFn LocalDown;               /* slot 9 */
    VwAllocProcFn AllocProc;               /* slot 10 */
    VwFreeProcFn FreeProc;                 /* slot 11 */
    VwSetUserFn SetUser;                   /* slot 12 */
    VwSetSoRtnFn SetSoRtn;                 /* slot 13 */
    VwStreamCloseFn StreamClose;           /* slot 14 */
    void (*Reserved15)(void);              /* slot 15, null */
    void (*Reserved16)(void);              /* slot 16, null */
    VwStreamReadRecordFn StreamReadRecord; /* slot 17 */
    VwDoSpecialFn DoSpecial;               /* slot 18, only for a count of 19 or more */
} VwRtns;

#define VW_RTNS_COUNT 19

/* Fills `table`, whose first `count` slots the host provides: slots 0 to 17
 * always (so the table must hold at least 18), slot 18 only when `count` is
 * 19 or more.  The one entry point a host looks up by name. */
VW_API void VwGetRtns(VwRtns *table, uint16_t count);
typedef void (*VwGetRtnsFn)(VwRtns *, uint16_t);

/* ------------------------------------------------------------------------ */
/* Entry points: block and stream operations for hosts.                      */

/* read(handle, buffer, count, &n); stores the low 16 bits of n at `gotOut`
 * (0 when the host reported none).  0, or -1 when the read fails. */
VW_API int32_t VwBlockRead(BlockHandle *handle, void *buffer, uint16_t count, uint16_t *gotOut);
/* seek(handle, kind, position).  0, or -1 when it fails. */
VW_API int32_t VwBlockSeek(BlockHandle *handle, int32_t position, uint16_t kind);
/* The position that tell reports, or -1 when it fails. */
VW_API int32_t VwBlockTell(BlockHandle *handle);
/* close(handle); returns 0 whatever close reports. */
VW_API int32_t VwBlockClose(BlockHandle *handle);
/* Opens `name` through the open routine of `parent`: first by the name
 * (kind 1), then by its last component after "\", "/" or ":" (kind 9).
 * The new handle, or VW_BLOCK_FAILED for an empty name, a last component of
 * more than 255 characters, or two failed attempts.  `third` is ignored. */
VW_API BlockHandle *VwBlockOpen(BlockHandle *parent, const char *name, uint16_t third);

/* A new stream over `block`, at position 0; null when memory is exhausted. */
VW_API CharStream *VwBlockToChar(BlockHandle *block);
/* Releases `stream` and returns its handle, not closed. */
VW_API BlockHandle *VwCharToBlock(CharStream *stream);
/* The stream's position: BufPos + BufLen - Avail. */
VW_API uint32_t VwCharTell(CharStream *stream);
/* Moves to `offset` from the start (whence 0, and any unknown whence), from
 * the stream's position (1) or from the end (2).  0, or -1 when the handle
 * fails. */
VW_API int32_t VwCharSeek(CharStream *stream, uint32_t offset, int16_t whence);
/* Opens `name` with VwBlockOpen through the stream's handle and returns a
 * stream over it, or VW_STREAM_FAILED. */
VW_API CharStream *VwCharBlockOpen(CharStream *stream, const char *name, uint16_t third);
/* Releases `stream`, closes its handle, returns 0. */
VW_API int32_t VwCharBlockClose(CharStream *stream);
/* The refill: the next byte of the file (0 to 255), consumed, or -1 at the
 * end of the data.  Called by the next-byte operation when Buf is spent. */
VW_API int32_t vxfilbuf(CharStream *stream);

/* ------------------------------------------------------------------------ */
/* Layout checks.                                                            */

#if defined(__cplusplus)
#define VW_STATIC_ASSERT(c, m) static_assert(c, m)
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define VW_STATIC_ASSERT(c, m) _Static_assert(c, m)
#else /* C99: an array type of negative size fails to compile */
#define VW_ASSERT_NAME_(line) vw_layout_check_##line
#define VW_ASSERT_NAME(line) VW_ASSERT_NAME_(line)
#define VW_STATIC_ASSERT(c, m) typedef char VW_ASSERT_NAME(__LINE__)[(c) ? 1 : -1]
#endif

VW_STATIC_ASSERT(sizeof(void *) == 8, "x86-64: 8-byte addresses");
VW_STATIC_ASSERT(sizeof(BlockHandle) == 56, "BlockHandle: seven slots");
VW_STATIC_ASSERT(offsetof(BlockHandle, read) == 8, "read is slot 1");
VW_STATIC_ASSERT(offsetof(BlockHandle, seek) == 24, "seek is slot 3");
VW_STATIC_ASSERT(offsetof(BlockHandle, tell) == 32, "tell is slot 4");
VW_STATIC_ASSERT(offsetof(BlockHandle, open) == 48, "open is slot 6");
VW_STATIC_ASSERT(offsetof(BaseNameRequest, BaseName) == 8, "BaseNameRequest layout");
VW_STATIC_ASSERT(sizeof(BaseNameRequest) == 264, "BaseNameRequest size");
VW_STATIC_ASSERT(offsetof(CharStream, BufLen) == 4, "CharStream layout");
VW_STATIC_ASSERT(offsetof(CharStream, BufPos) == 8, "CharStream layout");
VW_STATIC_ASSERT(offsetof(CharStream, Buf) == 12, "CharStream layout");
VW_STATIC_ASSERT(offsetof(CharStream, Next) == 2064, "CharStream layout");
VW_STATIC_ASSERT(offsetof(CharStream, Block) == 2072, "CharStream layout");
VW_STATIC_ASSERT(sizeof(TabRecord) == 12, "TabRecord size");
VW_STATIC_ASSERT(offsetof(TabRecord, Char) == 2, "TabRecord layout");
VW_STATIC_ASSERT(offsetof(TabRecord, Reserved) == 4, "TabRecord layout");
VW_STATIC_ASSERT(offsetof(TabRecord, Position) == 8, "TabRecord layout");
VW_STATIC_ASSERT(sizeof(TabStop) == 4, "TabStop size");
VW_STATIC_ASSERT(offsetof(TabStop, Kind) == 2, "TabStop layout");
VW_STATIC_ASSERT(sizeof(SaveData) == VW_SAVEDATA_SIZE, "SaveData size");
VW_STATIC_ASSERT(offsetof(ProcData, SeekPos) == 0, "save area layout");
VW_STATIC_ASSERT(offsetof(ProcData, RulerPos) == 4, "save area layout");
VW_STATIC_ASSERT(offsetof(ProcData, AtEnd) == 8, "save area layout");
VW_STATIC_ASSERT(offsetof(ProcData, AttrBits) == 10, "save area layout");
VW_STATIC_ASSERT(offsetof(ProcData, LineState) == 11, "save area layout");
VW_STATIC_ASSERT(offsetof(ProcData, BlockState) == 12, "save area layout");
VW_STATIC_ASSERT(offsetof(ProcData, MarkerState) == 13, "save area layout");
VW_STATIC_ASSERT(offsetof(ProcData, Justify) == 14, "save area layout");
VW_STATIC_ASSERT(offsetof(ProcData, LineFlags) == 15, "save area layout");
VW_STATIC_ASSERT(offsetof(ProcData, LeftCol) == 16, "save area layout");
VW_STATIC_ASSERT(offsetof(ProcData, RightCol) == 17, "save area layout");
VW_STATIC_ASSERT(offsetof(ProcData, CharHeight) == 18, "save area layout");
VW_STATIC_ASSERT(offsetof(ProcData, Tabs) == 20, "save area layout");
VW_STATIC_ASSERT(offsetof(ProcData, NoBreak) == VW_SAVEDATA_SIZE, "save area is 660 bytes");
VW_STATIC_ASSERT(offsetof(ProcData, LineLen) == 662, "ProcData layout");
VW_STATIC_ASSERT(offsetof(ProcData, TextLen) == 664, "ProcData layout");
VW_STATIC_ASSERT(offsetof(ProcData, TabCount) == 666, "ProcData layout");
VW_STATIC_ASSERT(offsetof(ProcData, SoRtnTable) == 672, "ProcData layout");
VW_STATIC_ASSERT(offsetof(ProcData, User1) == 672 + 8 * SO_RTN_COUNT, "ProcData layout");
VW_STATIC_ASSERT(offsetof(ProcData, User2) == 680 + 8 * SO_RTN_COUNT, "ProcData layout");
VW_STATIC_ASSERT(sizeof(FileInfo) == 30, "FileInfo size");
VW_STATIC_ASSERT(offsetof(FileInfo, FormatName) == 4, "FileInfo layout");
VW_STATIC_ASSERT(sizeof(VwOverlayRecord) == 44, "VwEnwOverlayId record size");
VW_STATIC_ASSERT(offsetof(VwOverlayRecord, FormatTag) == 2, "VwEnwOverlayId record layout");
VW_STATIC_ASSERT(offsetof(VwOverlayRecord, FormatName) == 3, "VwEnwOverlayId record layout");
VW_STATIC_ASSERT(sizeof(VwRtns) == VW_RTNS_COUNT * 8, "entry table: 19 slots");
VW_STATIC_ASSERT(offsetof(VwRtns, StreamClose) == 14 * 8, "entry table layout");
VW_STATIC_ASSERT(offsetof(VwRtns, StreamReadRecord) == 17 * 8, "entry table layout");
VW_STATIC_ASSERT(offsetof(VwRtns, DoSpecial) == 18 * 8, "entry table layout");

#undef VW_STATIC_ASSERT
#undef VW_ASSERT_NAME
#undef VW_ASSERT_NAME_

#ifdef __cplusplus
}
#endif

#endif /* ENWFILTER_H */
