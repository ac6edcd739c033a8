/*
 * The driver library's C interface: the records it exchanges by address and
 * the operations the console calls. Every record is byte-packed and
 * little-endian; some 32-bit fields stand at odd offsets on purpose, so read
 * them through the packed structs below (or memcpy), never through a
 * naturally aligned copy.
 *
 * A driver library exports every function below with C linkage. The console
 * binds them at run time; names and argument forms are the binary interface.
 */
#ifndef ARVENZA_DRIVER_API_H
#define ARVENZA_DRIVER_API_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#define ARV_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
extern "C" {
#else
#define ARV_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif

#if defined(_WIN32)
#define ARV_DRIVER_EXPORT __declspec(dllexport)
#else
#define ARV_DRIVER_EXPORT __attribute__((visibility("default")))
#endif

/* ---- Handles ------------------------------------------------------------ */

/* Opaque handle of a device or array; all bits set means "no device". */
typedef uint32_t DeviceId;
#define DEVICE_ID_NONE ((DeviceId)0xFFFFFFFFu)
/* DiskArray_FindFirst's parent for the top level. */
#define DEVICE_ID_TOP_LEVEL ((DeviceId)0u)

/* Search, rebuild and monitor handles: 32-bit signed, -1 = failed/none. */
typedef int32_t DriverHandle;
#define DRIVER_HANDLE_NONE ((DriverHandle)-1)

/*
 * The stop event of DiskArray_WaitForFailure. On POSIX it is a file
 * descriptor that becomes readable once the event is signalled (the read end
 * of a pipe or an eventfd); the driver only polls it and never reads, writes
 * or closes it. On Windows it is an event HANDLE. Held as intptr_t so both fit.
 */
typedef intptr_t DriverStopEvent;

#define SECTOR_SIZE 512u

/* ---- Code sets ---------------------------------------------------------- */

enum DeviceKind {
    DeviceKind_HardDisk = 2,
    DeviceKind_Raid0 = 3,
    DeviceKind_Raid1 = 4, /* RAID 0/1 when layout is 2, 6 or 7 */
    DeviceKind_Raid2 = 5,
    DeviceKind_Raid3 = 6,
    DeviceKind_Raid4 = 7,
    DeviceKind_Raid5 = 8,
    DeviceKind_Raid6 = 9,
    DeviceKind_Complex = 10,
    DeviceKind_Tape = 11,
    DeviceKind_CdRom = 12,
    DeviceKind_Jbod = 129
};

enum DeviceState {
    DeviceState_Normal = 0,
    DeviceState_Critical = 1,
    DeviceState_Disabled = 2,
    DeviceState_Synchronizing = 3,
    DeviceState_NeedsRebuild = 4
};

/* DeviceStatus.layout values the console tests. */
enum ArrayLayout {
    ArrayLayout_PlainMirror = 1,   /* two-disk RAID 1 */
    ArrayLayout_Raid01 = 2,        /* mirror of stripes / stripe inside one */
    ArrayLayout_Raid01Alt6 = 6,    /* mirror of stripes (variant) */
    ArrayLayout_Raid01Alt7 = 7,    /* mirror of stripes / stripe inside one */
    ArrayLayout_NamedMirror8 = 8,  /* default name "Mirror #%d" */
    ArrayLayout_NamedMirror9 = 9   /* default name "Mirror #%d" */
};

/* DeviceStatus.flags bits. */
enum DeviceFlag {
    DeviceFlag_Bootable = 1u << 0,
    DeviceFlag_NotAvailable = 1u << 1 /* array locked */
};

/* DeviceStatus.transferClass: the class a disk reports. */
enum TransferClass {
    TransferClass_Pio = 0,
    TransferClass_MultiwordDma = 1,
    TransferClass_UltraDma = 2
};

/* Class codes passed to DiskArray_SetTransferMode (not the same numbers). */
enum TransferClassCode {
    TransferClassCode_Pio = 0,
    TransferClassCode_MultiwordDma = 5,
    TransferClassCode_UltraDma = 8
};

#define PIO_MODE_MAX 4
#define MW_DMA_MODE_MAX 2
#define ULTRA_DMA_MODE_MAX 5

/* Operation codes of DiskArray_RebuildMirrorBlock (the mirror task kinds). */
enum MirrorOperation {
    MirrorOperation_Initialize = 1,      /* zero both halves */
    MirrorOperation_Rebuild = 2,         /* copy source half to target half */
    MirrorOperation_CreateDuplicate = 4, /* copy; completes a new mirror */
    MirrorOperation_Duplicate = 8        /* copy; resynchronise */
};

/* DiskArray_RemoveMirror's flag. */
enum RemoveMirrorMode {
    RemoveMirror_AbandonedDuplicate = 0,
    RemoveMirror_Delete = 1
};

/* Stripe block size code: log2 of the block size in sectors. */
#define BLOCK_SIZE_CODE_16K 5
#define BLOCK_SIZE_CODE_32K 6
#define BLOCK_SIZE_CODE_64K 7

/* FailureEvent.eventCode */
enum FailureEventCode {
    FailureEvent_None = 0,
    FailureEvent_DiskFailed = 1,
    FailureEvent_DiskPlugged = 2,
    FailureEvent_DiskUnplugged = 3
};
#define FAILURE_EVENT_NOTHING (-1) /* eventCode or outcome: nothing to report */
#define PLUG_NOTICE_PLUGGED 1

/* ---- Records ------------------------------------------------------------ */

#pragma pack(push, 1)

/* Enumeration entry, 12 bytes. */
typedef struct DeviceEntry {
    DeviceId id;
    int32_t kind;    /* enum DeviceKind */
    int32_t isSpare; /* non-zero: spare disk of a mirror (kind 2 only) */
} DeviceEntry;

#define MODEL_NAME_SIZE 40
#define ARRAY_NAME_SIZE 32
#define SERIAL_NUMBER_SIZE 20
#define ARRAY_NAME_MAX (ARRAY_NAME_SIZE - 1)

/* Status record, 159 bytes. */
typedef struct DeviceStatus {
    uint32_t controller; /* 0-based */
    uint32_t channel;    /* 0-based */
    uint32_t device;     /* 0-based */
    uint32_t locationExtra;
    uint16_t type;   /* enum DeviceKind */
    uint16_t layout; /* enum ArrayLayout */
    char modelName[MODEL_NAME_SIZE];
    uint32_t capacity;  /* sectors */
    uint32_t blockSize; /* stripe block, sectors */
    int32_t spare;
    uint32_t flags; /* enum DeviceFlag */
    int32_t transferClass; /* enum TransferClass */
    int32_t transferMode;
    uint8_t reserved84;
    uint8_t maxMwDmaMode;
    uint8_t maxUltraDmaMode;
    int32_t arrayNumber; /* offset 87 */
    DeviceId parent;     /* offset 91 */
    uint8_t reserved95[8];
    int32_t state; /* offset 103, enum DeviceState */
    /* A disk's serial number: what ATA's IDENTIFY gives, 20 characters,
       padded with spaces or NULs and not NUL-terminated when full. Our
       libraries fill it into bytes the record leaves to the library;
       another library may leave anything there (read it with
       DiskSerialText). */
    char serialNumber[SERIAL_NUMBER_SIZE]; /* offset 107 */
    char arrayName[ARRAY_NAME_SIZE]; /* offset 127 */
} DeviceStatus;

#define MAX_CHANNELS 8
#define MAX_DEVICES_PER_CHANNEL 8

/* Channel record, 36 bytes. */
typedef struct ChannelInfo {
    DeviceId devices[MAX_DEVICES_PER_CHANNEL];
    int32_t deviceCount;
} ChannelInfo;

#define CONTROLLER_TEXT_SIZE 260

/* Controller record, 840 bytes reserved. */
typedef struct ControllerInfo {
    char name[CONTROLLER_TEXT_SIZE];
    char manufacturer[CONTROLLER_TEXT_SIZE];
    int32_t interruptLevel;
    ChannelInfo channels[MAX_CHANNELS];
    int32_t channelCount;
    uint8_t reserved816[24];
} ControllerInfo;

/*
 * Failure and hot-plug event, 56 bytes. extraData is a 32-bit token of the
 * library's, 0 when none: a pointer does not fit in 4 bytes on a 64-bit
 * build, so whoever discards a record with a non-zero token hands it back
 * through DiskArray_ReleaseEventData instead of freeing it.
 */
typedef struct FailureEvent {
    int32_t eventCode; /* enum FailureEventCode */
    uint8_t reserved4[8];
    DeviceId disk; /* DEVICE_ID_NONE: no event */
    int32_t controller;
    int32_t channel;
    int32_t device;
    uint8_t reserved28[8];
    int32_t plugNotice;
    uint8_t reserved40[8];
    int32_t outcome;
    uint32_t extraData;
} FailureEvent;

#pragma pack(pop)

ARV_STATIC_ASSERT(sizeof(DeviceEntry) == 12, "DeviceEntry size");
ARV_STATIC_ASSERT(offsetof(DeviceEntry, kind) == 4, "DeviceEntry.kind");
ARV_STATIC_ASSERT(offsetof(DeviceEntry, isSpare) == 8, "DeviceEntry.isSpare");

ARV_STATIC_ASSERT(sizeof(DeviceStatus) == 159, "DeviceStatus size");
ARV_STATIC_ASSERT(offsetof(DeviceStatus, channel) == 4, "channel");
ARV_STATIC_ASSERT(offsetof(DeviceStatus, device) == 8, "device");
ARV_STATIC_ASSERT(offsetof(DeviceStatus, locationExtra) == 12, "locationExtra");
ARV_STATIC_ASSERT(offsetof(DeviceStatus, type) == 16, "type");
ARV_STATIC_ASSERT(offsetof(DeviceStatus, layout) == 18, "layout");
ARV_STATIC_ASSERT(offsetof(DeviceStatus, modelName) == 20, "modelName");
ARV_STATIC_ASSERT(offsetof(DeviceStatus, capacity) == 60, "capacity");
ARV_STATIC_ASSERT(offsetof(DeviceStatus, blockSize) == 64, "blockSize");
ARV_STATIC_ASSERT(offsetof(DeviceStatus, spare) == 68, "spare");
ARV_STATIC_ASSERT(offsetof(DeviceStatus, flags) == 72, "flags");
ARV_STATIC_ASSERT(offsetof(DeviceStatus, transferClass) == 76, "transferClass");
ARV_STATIC_ASSERT(offsetof(DeviceStatus, transferMode) == 80, "transferMode");
ARV_STATIC_ASSERT(offsetof(DeviceStatus, maxMwDmaMode) == 85, "maxMwDmaMode");
ARV_STATIC_ASSERT(offsetof(DeviceStatus, maxUltraDmaMode) == 86, "maxUltraDmaMode");
ARV_STATIC_ASSERT(offsetof(DeviceStatus, arrayNumber) == 87, "arrayNumber");
ARV_STATIC_ASSERT(offsetof(DeviceStatus, parent) == 91, "parent");
ARV_STATIC_ASSERT(offsetof(DeviceStatus, state) == 103, "state");
ARV_STATIC_ASSERT(offsetof(DeviceStatus, serialNumber) == 107, "serialNumber");
ARV_STATIC_ASSERT(offsetof(DeviceStatus, arrayName) == 127, "arrayName");

ARV_STATIC_ASSERT(sizeof(ChannelInfo) == 36, "ChannelInfo size");
ARV_STATIC_ASSERT(offsetof(ChannelInfo, deviceCount) == 32, "ChannelInfo.deviceCount");

ARV_STATIC_ASSERT(sizeof(ControllerInfo) == 840, "ControllerInfo size");
ARV_STATIC_ASSERT(offsetof(ControllerInfo, manufacturer) == 260, "manufacturer");
ARV_STATIC_ASSERT(offsetof(ControllerInfo, interruptLevel) == 520, "interruptLevel");
ARV_STATIC_ASSERT(offsetof(ControllerInfo, channels) == 524, "channels");
ARV_STATIC_ASSERT(offsetof(ControllerInfo, channelCount) == 812, "channelCount");

ARV_STATIC_ASSERT(sizeof(FailureEvent) == 56, "FailureEvent size");
ARV_STATIC_ASSERT(offsetof(FailureEvent, disk) == 12, "FailureEvent.disk");
ARV_STATIC_ASSERT(offsetof(FailureEvent, controller) == 16, "FailureEvent.controller");
ARV_STATIC_ASSERT(offsetof(FailureEvent, channel) == 20, "FailureEvent.channel");
ARV_STATIC_ASSERT(offsetof(FailureEvent, device) == 24, "FailureEvent.device");
ARV_STATIC_ASSERT(offsetof(FailureEvent, plugNotice) == 36, "FailureEvent.plugNotice");
ARV_STATIC_ASSERT(offsetof(FailureEvent, outcome) == 48, "FailureEvent.outcome");
ARV_STATIC_ASSERT(offsetof(FailureEvent, extraData) == 52, "FailureEvent.extraData");

/* ---- Configuration sector of a member disk ------------------------------ */
/* Logical block 9 of every member disk; fields little-endian at these bytes. */
#define CONFIG_SECTOR 9u
#define CONFIG_MEMBER_FLAGS_OFFSET 30     /* 2 bytes; bit 0: member marked */
#define CONFIG_COUNTER_OFFSET 36          /* 4 bytes unsigned */
#define CONFIG_ARRAY_FLAGS_OFFSET 44      /* 4 bytes; bit 0 set/cleared by add-disk */
#define CONFIG_REBUILD_POSITION_OFFSET 468 /* 4 bytes unsigned */
#define CONFIG_NAME_AREA_OFFSET 473       /* 32 bytes */
#define CONFIG_NAME_AREA_SIZE 32
#define CONFIG_MEMBER_FLAG_MARKED 0x0001u
#define CONFIG_ARRAY_FLAG_ADDING 0x00000001u
/* Sectors 1..9 hold the adapter's metadata; copies start again at 10. */
#define METADATA_FIRST_SECTOR 1u
#define DATA_FIRST_SECTOR 10u

ARV_STATIC_ASSERT(CONFIG_NAME_AREA_OFFSET + CONFIG_NAME_AREA_SIZE <= SECTOR_SIZE, "name area fits");

/* ---- Operations --------------------------------------------------------- */
/* "ok" results are non-zero; zero is failure. */

typedef int32_t (*PFN_RAIDController_GetNum)(void);
typedef int32_t (*PFN_RAIDController_GetInfo)(int32_t index, ControllerInfo* info);
typedef DriverHandle (*PFN_DiskArray_FindFirst)(DeviceId parent, DeviceEntry* entry);
typedef int32_t (*PFN_DiskArray_FindNext)(DriverHandle search, DeviceEntry* entry);
typedef void (*PFN_DiskArray_FindClose)(DriverHandle search);
typedef int32_t (*PFN_DiskArray_GetStatus)(DeviceId id, DeviceStatus* status);
typedef int32_t (*PFN_DiskArray_RescanAll)(void);
typedef DeviceId (*PFN_DiskArray_CreateMirror)(const DeviceId* members, int32_t count, const char* name);
typedef DeviceId (*PFN_DiskArray_CreateSpan)(const DeviceId* members, int32_t count, const char* name);
typedef DeviceId (*PFN_DiskArray_CreateStripping)(const DeviceId* members, int32_t count, int32_t blockSizeCode,
                                                  const char* name);
typedef DeviceId (*PFN_DiskArray_CreateRAID10)(const DeviceId* members, int32_t count, int32_t blockSizeCode,
                                               const char* name);
typedef int32_t (*PFN_DiskArray_SetArrayName)(DeviceId array, const char* name);
typedef int32_t (*PFN_DiskArray_RemoveStripping)(DeviceId array);
typedef int32_t (*PFN_DiskArray_RemoveSpan)(DeviceId array);
typedef int32_t (*PFN_DiskArray_RemoveMirror)(DeviceId array, int32_t mode);
typedef int32_t (*PFN_DiskArray_AddMirrorDisk)(DeviceId mirror, DeviceId disk);
typedef int32_t (*PFN_DiskArray_AddSpareDisk)(DeviceId mirror, DeviceId disk);
typedef int32_t (*PFN_DiskArray_RemoveSpareDisk)(DeviceId disk);
typedef int32_t (*PFN_DiskArray_SetTransferMode)(DeviceId disk, int32_t classCode, int32_t mode);
typedef int32_t (*PFN_DiskArray_ReadPhysicalDiskSectors)(int32_t controller, int32_t channel, int32_t device,
                                                         uint32_t firstSector, uint32_t count, void* buffer);
typedef int32_t (*PFN_DiskArray_WritePhysicalDiskSectors)(int32_t controller, int32_t channel, int32_t device,
                                                          uint32_t firstSector, uint32_t count, const void* buffer);
typedef DriverHandle (*PFN_DiskArray_BeginRebuildingMirror)(DeviceId mirror);
typedef uint32_t (*PFN_DiskArray_QueryRebuildingBlockSize)(void);
typedef int32_t (*PFN_DiskArray_RebuildMirrorBlock)(DriverHandle rebuild, uint32_t firstSector, uint32_t count,
                                                    int32_t operation);
typedef void (*PFN_DiskArray_SetRebuiltSector)(DriverHandle rebuild, uint32_t sector);
typedef void (*PFN_DiskArray_SetValidFlag)(DriverHandle rebuild, int32_t value);
typedef int32_t (*PFN_DiskArray_ValidateMirror)(DriverHandle rebuild);
typedef void (*PFN_DiskArray_AbortMirrorRebuilding)(DriverHandle rebuild);
typedef int32_t (*PFN_DiskArray_VerifyMirrorBlock)(DeviceId mirror, uint32_t firstSector, uint32_t count, int32_t fix,
                                                   int32_t* repaired);
typedef uint32_t (*PFN_DiskArray_GetRebuiltSectorEx)(DeviceId mirror);
typedef void (*PFN_DiskArray_SetRebuiltSectorEx)(DeviceId mirror, uint32_t sector);
typedef DriverHandle (*PFN_DiskArray_OpenFailureMonitor)(void);
typedef int32_t (*PFN_DiskArray_WaitForFailure)(DriverHandle monitor, FailureEvent* event, DriverStopEvent stopEvent);
typedef int32_t (*PFN_DiskArray_RaiseError)(FailureEvent* event);
/* Hands back a FailureEvent.extraData token (see FailureEvent). */
typedef void (*PFN_DiskArray_ReleaseEventData)(uint32_t token);

/*
 * Optional: a library that keeps its adapter in a folder (the simulated
 * adapter) exports this so a front end's --adapter DIR reaches it. Returns
 * ok when the folder was taken. A hardware driver does not export it.
 */
typedef int32_t (*PFN_DiskArray_SelectAdapter)(const char* location);

/*
 * Optional: a number that changes whenever the adapter's configuration
 * changes, whichever process changed it (arrays made, removed or renamed,
 * spares, member and array states, a copy opened or ended). Cheap enough to
 * ask every second; the value itself means nothing. A front end facing a
 * library without it compares the enumeration instead.
 */
typedef uint32_t (*PFN_DiskArray_GetConfigurationCount)(void);

/* DiskArray_QueryCopyOwner's answers. */
enum CopyOwnerState {
    CopyOwner_None = 0,        /* no copy of the mirror is open, or its owner has ended */
    CopyOwner_ThisProcess = 1, /* opened by the calling process */
    CopyOwner_OtherProcess = 2 /* opened by another process that still runs */
};

/*
 * Optional: who holds the open copy of a mirror (enum CopyOwnerState). A
 * library that cannot tell whether a copy's owner still runs does not
 * export it.
 */
typedef int32_t (*PFN_DiskArray_QueryCopyOwner)(DeviceId mirror);

/*
 * Optional: whether the library can work on this machine. Returns ok when
 * it can; otherwise fills `reason` (NUL-terminated, at most `size` bytes)
 * with one sentence saying why not, and every front end stops with it.
 */
typedef int32_t (*PFN_DiskArray_QueryAvailability)(char* reason, int32_t size);

/*
 * Optional: the reason the library gave for its last refused change (a
 * disk holding a file system, a call md cannot carry), NUL-terminated in
 * `text`. Returns ok when there is one.
 */
typedef int32_t (*PFN_DiskArray_GetLastRefusal)(char* text, int32_t size);

/* The kinds of change DiskArray_QueryChangeTakesEffect is asked about. */
enum ChangeKind {
    ChangeKind_Arrays = 1,       /* arrays created, deleted, duplicated; spares */
    ChangeKind_TransferMode = 2  /* a disk's transfer mode */
};
enum ChangeTakesEffect {
    ChangeTakesEffect_AtRestart = 0, /* after the computer restarts */
    ChangeTakesEffect_AtOnce = 1     /* at once: nothing waits for a restart */
};

/*
 * Optional: when a change of `kind` (enum ChangeKind) takes effect (enum
 * ChangeTakesEffect). A library that says "at once" gets no restart offer
 * for it and texts without the restart sentences. Without this entry point
 * a library that selects adapter folders applies changes at once, others
 * at the next restart.
 */
typedef int32_t (*PFN_DiskArray_QueryChangeTakesEffect)(int32_t kind);

/* Why an interrupted copy cannot go on from where it was (InterruptedCopy.reason). */
enum InterruptedCopyReason {
    InterruptedCopy_Resumable = 0,   /* resumeSector is where it goes on */
    InterruptedCopy_NoPosition = 1,  /* it ended before it recorded a position */
    InterruptedCopy_OtherDisks = 2,  /* a half is not the disk the copy read or wrote */
    InterruptedCopy_Written = 3      /* a half was written since the copy began */
};

/* A mirror copy that ended without completing (its program stopped or was
 * killed, the machine went down) and left the mirror needing a rebuild. */
typedef struct InterruptedCopy {
    uint32_t resumeSector; /* first sector still to copy; 0 unless reason is Resumable */
    int32_t reason;        /* enum InterruptedCopyReason */
} InterruptedCopy;

ARV_STATIC_ASSERT(sizeof(InterruptedCopy) == 8, "InterruptedCopy size");

/*
 * Optional: whether `mirror` carries an interrupted copy, and whether a
 * new copy may go on from its recorded position: ok when it does (`copy`
 * filled), 0 when the mirror has none (or is being copied by a program
 * that runs). A library that cannot tell does not export it.
 */
typedef int32_t (*PFN_DiskArray_QueryInterruptedCopy)(DeviceId mirror, InterruptedCopy* copy);

/* Exported prototypes, for a library that implements the interface. */
#ifdef ARV_DRIVER_IMPLEMENTATION
ARV_DRIVER_EXPORT int32_t RAIDController_GetNum(void);
ARV_DRIVER_EXPORT int32_t RAIDController_GetInfo(int32_t index, ControllerInfo* info);
ARV_DRIVER_EXPORT DriverHandle DiskArray_FindFirst(DeviceId parent, DeviceEntry* entry);
ARV_DRIVER_EXPORT int32_t DiskArray_FindNext(DriverHandle search, DeviceEntry* entry);
ARV_DRIVER_EXPORT void DiskArray_FindClose(DriverHandle search);
ARV_DRIVER_EXPORT int32_t DiskArray_GetStatus(DeviceId id, DeviceStatus* status);
ARV_DRIVER_EXPORT int32_t DiskArray_RescanAll(void);
ARV_DRIVER_EXPORT DeviceId DiskArray_CreateMirror(const DeviceId* members, int32_t count, const char* name);
ARV_DRIVER_EXPORT DeviceId DiskArray_CreateSpan(const DeviceId* members, int32_t count, const char* name);
ARV_DRIVER_EXPORT DeviceId DiskArray_CreateStripping(const DeviceId* members, int32_t count, int32_t blockSizeCode,
                                                     const char* name);
ARV_DRIVER_EXPORT DeviceId DiskArray_CreateRAID10(const DeviceId* members, int32_t count, int32_t blockSizeCode,
                                                  const char* name);
ARV_DRIVER_EXPORT int32_t DiskArray_SetArrayName(DeviceId array, const char* name);
ARV_DRIVER_EXPORT int32_t DiskArray_RemoveStripping(DeviceId array);
ARV_DRIVER_EXPORT int32_t DiskArray_RemoveSpan(DeviceId array);
ARV_DRIVER_EXPORT int32_t DiskArray_RemoveMirror(DeviceId array, int32_t mode);
ARV_DRIVER_EXPORT int32_t DiskArray_AddMirrorDisk(DeviceId mirror, DeviceId disk);
ARV_DRIVER_EXPORT int32_t DiskArray_AddSpareDisk(DeviceId mirror, DeviceId disk);
ARV_DRIVER_EXPORT int32_t DiskArray_RemoveSpareDisk(DeviceId disk);
ARV_DRIVER_EXPORT int32_t DiskArray_SetTransferMode(DeviceId disk, int32_t classCode, int32_t mode);
ARV_DRIVER_EXPORT int32_t DiskArray_ReadPhysicalDiskSectors(int32_t controller, int32_t channel, int32_t device,
                                                            uint32_t firstSector, uint32_t count, void* buffer);
ARV_DRIVER_EXPORT int32_t DiskArray_WritePhysicalDiskSectors(int32_t controller, int32_t channel, int32_t device,
                                                             uint32_t firstSector, uint32_t count,
                                                             const void* buffer);
ARV_DRIVER_EXPORT DriverHandle DiskArray_BeginRebuildingMirror(DeviceId mirror);
ARV_DRIVER_EXPORT uint32_t DiskArray_QueryRebuildingBlockSize(void);
ARV_DRIVER_EXPORT int32_t DiskArray_RebuildMirrorBlock(DriverHandle rebuild, uint32_t firstSector, uint32_t count,
                                                       int32_t operation);
ARV_DRIVER_EXPORT void DiskArray_SetRebuiltSector(DriverHandle rebuild, uint32_t sector);
ARV_DRIVER_EXPORT void DiskArray_SetValidFlag(DriverHandle rebuild, int32_t value);
ARV_DRIVER_EXPORT int32_t DiskArray_ValidateMirror(DriverHandle rebuild);
ARV_DRIVER_EXPORT void DiskArray_AbortMirrorRebuilding(DriverHandle rebuild);
ARV_DRIVER_EXPORT int32_t DiskArray_VerifyMirrorBlock(DeviceId mirror, uint32_t firstSector, uint32_t count,
                                                      int32_t fix, int32_t* repaired);
ARV_DRIVER_EXPORT uint32_t DiskArray_GetRebuiltSectorEx(DeviceId mirror);
ARV_DRIVER_EXPORT void DiskArray_SetRebuiltSectorEx(DeviceId mirror, uint32_t sector);
ARV_DRIVER_EXPORT DriverHandle DiskArray_OpenFailureMonitor(void);
ARV_DRIVER_EXPORT int32_t DiskArray_WaitForFailure(DriverHandle monitor, FailureEvent* event,
                                                   DriverStopEvent stopEvent);
ARV_DRIVER_EXPORT int32_t DiskArray_RaiseError(FailureEvent* event);
ARV_DRIVER_EXPORT void DiskArray_ReleaseEventData(uint32_t token);
ARV_DRIVER_EXPORT int32_t DiskArray_SelectAdapter(const char* location);
ARV_DRIVER_EXPORT uint32_t DiskArray_GetConfigurationCount(void);
ARV_DRIVER_EXPORT int32_t DiskArray_QueryCopyOwner(DeviceId mirror);
ARV_DRIVER_EXPORT int32_t DiskArray_QueryAvailability(char* reason, int32_t size);
ARV_DRIVER_EXPORT int32_t DiskArray_GetLastRefusal(char* text, int32_t size);
ARV_DRIVER_EXPORT int32_t DiskArray_QueryChangeTakesEffect(int32_t kind);

ARV_DRIVER_EXPORT int32_t DiskArray_QueryInterruptedCopy(DeviceId mirror, InterruptedCopy* copy);
#endif

#ifdef __cplusplus
}
#endif

#endif /* ARVENZA_DRIVER_API_H */
