/*
 * Names and values for DirectX result codes live in one X-macro list, QV_DX_RESULT_CODES, which is
 * expanded twice: here into one constexpr HRESULT per entry, and in DxResult.cpp into the
 * value-name table behind DirectXErrorName. A code added to the list is therefore both declared
 * and nameable, and DirectXErrorNameCount grows with it. The aliases declared after the list are
 * in neither the table nor the count, so their values are named after the table entry that shares
 * them. Failed and Succeeded judge any value by its sign alone.
 */
#pragma once
// DirectX result codes that the display and sound layers report and check, with their names.
// Our own table of the numbers; nothing is looked up from elsewhere.
#include <cstdint>
#include <string>

// X(name, value) for every named code.
#define QV_DX_RESULT_CODES(X)                                                                                          \
    X(DDERR_UNSUPPORTED, 0x80004001U)                                                                                  \
    X(DSERR_NOINTERFACE, 0x80004002U)                                                                                  \
    X(DSERR_GENERIC, 0x80004005U)                                                                                      \
    X(DSERR_NOAGGREGATION, 0x80040110U)                                                                                \
    X(DDERR_NOTINITIALIZED, 0x800401F0U)                                                                               \
    X(E_OUTOFMEMORY, 0x8007000EU)                                                                                      \
    X(DDERR_INVALIDPARAMS, 0x80070057U)                                                                                \
    X(DDERR_ALREADYINITIALIZED, 0x88760005U)                                                                           \
    X(DDERR_CANNOTATTACHSURFACE, 0x8876000AU)                                                                          \
    X(DDERR_CANNOTDETACHSURFACE, 0x88760014U)                                                                          \
    X(DDERR_CURRENTLYNOTAVAIL, 0x88760028U)                                                                            \
    X(DDERR_EXCEPTION, 0x88760037U)                                                                                    \
    X(DDERR_HEIGHTALIGN, 0x8876005AU)                                                                                  \
    X(DDERR_INCOMPATIBLEPRIMARY, 0x8876005FU)                                                                          \
    X(DDERR_INVALIDCAPS, 0x88760064U)                                                                                  \
    X(DDERR_INVALIDCLIPLIST, 0x8876006EU)                                                                              \
    X(DDERR_INVALIDMODE, 0x88760078U)                                                                                  \
    X(DDERR_INVALIDOBJECT, 0x88760082U)                                                                                \
    X(DDERR_INVALIDPIXELFORMAT, 0x88760091U)                                                                           \
    X(DDERR_INVALIDRECT, 0x88760096U)                                                                                  \
    X(DDERR_LOCKEDSURFACES, 0x887600A0U)                                                                               \
    X(DDERR_NO3D, 0x887600AAU)                                                                                         \
    X(DDERR_NOALPHAHW, 0x887600B4U)                                                                                    \
    X(DDERR_NOSTEREOHARDWARE, 0x887600B5U)                                                                             \
    X(DDERR_NOSURFACELEFT, 0x887600B6U)                                                                                \
    X(DDERR_NOCLIPLIST, 0x887600CDU)                                                                                   \
    X(DDERR_NOCOLORCONVHW, 0x887600D2U)                                                                                \
    X(DDERR_NOCOOPERATIVELEVELSET, 0x887600D4U)                                                                        \
    X(DDERR_NOCOLORKEY, 0x887600D7U)                                                                                   \
    X(DDERR_NOCOLORKEYHW, 0x887600DCU)                                                                                 \
    X(DDERR_NODIRECTDRAWSUPPORT, 0x887600DEU)                                                                          \
    X(DDERR_NOEXCLUSIVEMODE, 0x887600E1U)                                                                              \
    X(DDERR_NOFLIPHW, 0x887600E6U)                                                                                     \
    X(DDERR_NOGDI, 0x887600F0U)                                                                                        \
    X(DDERR_NOMIRRORHW, 0x887600FAU)                                                                                   \
    X(DDERR_NOTFOUND, 0x887600FFU)                                                                                     \
    X(DDERR_NOOVERLAYHW, 0x88760104U)                                                                                  \
    X(DDERR_OVERLAPPINGRECTS, 0x8876010EU)                                                                             \
    X(DDERR_NORASTEROPHW, 0x88760118U)                                                                                 \
    X(DDERR_NOROTATIONHW, 0x88760122U)                                                                                 \
    X(DDERR_NOSTRETCHHW, 0x88760136U)                                                                                  \
    X(DDERR_NOT4BITCOLOR, 0x8876013CU)                                                                                 \
    X(DDERR_NOT4BITCOLORINDEX, 0x8876013DU)                                                                            \
    X(DDERR_NOT8BITCOLOR, 0x88760140U)                                                                                 \
    X(DDERR_NOTEXTUREHW, 0x8876014AU)                                                                                  \
    X(DDERR_NOVSYNCHW, 0x8876014FU)                                                                                    \
    X(DDERR_NOZBUFFERHW, 0x88760154U)                                                                                  \
    X(DDERR_NOZOVERLAYHW, 0x8876015EU)                                                                                 \
    X(DDERR_OUTOFCAPS, 0x88760168U)                                                                                    \
    X(DDERR_OUTOFVIDEOMEMORY, 0x8876017CU)                                                                             \
    X(DDERR_OVERLAYCANTCLIP, 0x8876017EU)                                                                              \
    X(DDERR_OVERLAYCOLORKEYONLYONEACTIVE, 0x88760180U)                                                                 \
    X(DDERR_PALETTEBUSY, 0x88760183U)                                                                                  \
    X(DDERR_COLORKEYNOTSET, 0x88760190U)                                                                               \
    X(DDERR_SURFACEALREADYATTACHED, 0x8876019AU)                                                                       \
    X(DDERR_SURFACEALREADYDEPENDENT, 0x887601A4U)                                                                      \
    X(DDERR_SURFACEBUSY, 0x887601AEU)                                                                                  \
    X(DDERR_CANTLOCKSURFACE, 0x887601B3U)                                                                              \
    X(DDERR_SURFACEISOBSCURED, 0x887601B8U)                                                                            \
    X(DDERR_SURFACELOST, 0x887601C2U)                                                                                  \
    X(DDERR_SURFACENOTATTACHED, 0x887601CCU)                                                                           \
    X(DDERR_TOOBIGHEIGHT, 0x887601D6U)                                                                                 \
    X(DDERR_TOOBIGSIZE, 0x887601E0U)                                                                                   \
    X(DDERR_TOOBIGWIDTH, 0x887601EAU)                                                                                  \
    X(DDERR_UNSUPPORTEDFORMAT, 0x887601FEU)                                                                            \
    X(DDERR_UNSUPPORTEDMASK, 0x88760208U)                                                                              \
    X(DDERR_INVALIDSTREAM, 0x88760209U)                                                                                \
    X(DDERR_VERTICALBLANKINPROGRESS, 0x88760219U)                                                                      \
    X(DDERR_WASSTILLDRAWING, 0x8876021CU)                                                                              \
    X(DDERR_XALIGN, 0x88760230U)                                                                                       \
    X(DDERR_INVALIDDIRECTDRAWGUID, 0x88760231U)                                                                        \
    X(DDERR_DIRECTDRAWALREADYCREATED, 0x88760232U)                                                                     \
    X(DDERR_NODIRECTDRAWHW, 0x88760233U)                                                                               \
    X(DDERR_PRIMARYSURFACEALREADYEXISTS, 0x88760234U)                                                                  \
    X(DDERR_NOEMULATION, 0x88760235U)                                                                                  \
    X(DDERR_REGIONTOOSMALL, 0x88760236U)                                                                               \
    X(DDERR_CLIPPERISUSINGHWND, 0x88760237U)                                                                           \
    X(DDERR_NOCLIPPERATTACHED, 0x88760238U)                                                                            \
    X(DDERR_NOHWND, 0x88760239U)                                                                                       \
    X(DDERR_HWNDSUBCLASSED, 0x8876023AU)                                                                               \
    X(DDERR_HWNDALREADYSET, 0x8876023BU)                                                                               \
    X(DDERR_NOPALETTEATTACHED, 0x8876023CU)                                                                            \
    X(DDERR_NOPALETTEHW, 0x8876023DU)                                                                                  \
    X(DDERR_BLTFASTCANTCLIP, 0x8876023EU)                                                                              \
    X(DDERR_NOBLTHW, 0x8876023FU)                                                                                      \
    X(DDERR_NODDROPSHW, 0x88760240U)                                                                                   \
    X(DDERR_OVERLAYNOTVISIBLE, 0x88760241U)                                                                            \
    X(DDERR_INVALIDPOSITION, 0x88760243U)                                                                              \
    X(DDERR_NOTAOVERLAYSURFACE, 0x88760244U)                                                                           \
    X(DDERR_EXCLUSIVEMODEALREADYSET, 0x88760245U)                                                                      \
    X(DDERR_NOTFLIPPABLE, 0x88760246U)                                                                                 \
    X(DDERR_CANTDUPLICATE, 0x88760247U)                                                                                \
    X(DDERR_NOTLOCKED, 0x88760248U)                                                                                    \
    X(DDERR_CANTCREATEDC, 0x88760249U)                                                                                 \
    X(DDERR_NODC, 0x8876024AU)                                                                                         \
    X(DDERR_WRONGMODE, 0x8876024BU)                                                                                    \
    X(DDERR_IMPLICITLYCREATED, 0x8876024CU)                                                                            \
    X(DDERR_NOTPALETTIZED, 0x8876024DU)                                                                                \
    X(DDERR_UNSUPPORTEDMODE, 0x8876024EU)                                                                              \
    X(DDERR_NOMIPMAPHW, 0x8876024FU)                                                                                   \
    X(DDERR_INVALIDSURFACETYPE, 0x88760250U)                                                                           \
    X(DDERR_NOOPTIMIZEHW, 0x88760258U)                                                                                 \
    X(DDERR_NOTLOADED, 0x88760259U)                                                                                    \
    X(DDERR_NOFOCUSWINDOW, 0x8876025AU)                                                                                \
    X(DDERR_DCALREADYCREATED, 0x8876026CU)                                                                             \
    X(DDERR_NONONLOCALVIDMEM, 0x88760276U)                                                                             \
    X(DDERR_CANTPAGELOCK, 0x88760280U)                                                                                 \
    X(DDERR_CANTPAGEUNLOCK, 0x88760294U)                                                                               \
    X(DDERR_NOTPAGELOCKED, 0x887602A8U)                                                                                \
    X(DDERR_MOREDATA, 0x887602B2U)                                                                                     \
    X(DDERR_EXPIRED, 0x887602B3U)                                                                                      \
    X(DDERR_VIDEONOTACTIVE, 0x887602B7U)                                                                               \
    X(DDERR_DEVICEDOESNTOWNSURFACE, 0x887602BBU)                                                                       \
    X(D3DERR_BADMAJORVERSION, 0x887602BCU)                                                                             \
    X(D3DERR_BADMINORVERSION, 0x887602BDU)                                                                             \
    X(D3DERR_INVALID_DEVICE, 0x887602C1U)                                                                              \
    X(D3DERR_INITFAILED, 0x887602C2U)                                                                                  \
    X(D3DERR_DEVICEAGGREGATED, 0x887602C3U)                                                                            \
    X(D3DERR_TEXTURE_NO_SUPPORT, 0x887602D0U)                                                                          \
    X(D3DERR_TEXTURE_CREATE_FAILED, 0x887602D1U)                                                                       \
    X(D3DERR_TEXTURE_DESTROY_FAILED, 0x887602D2U)                                                                      \
    X(D3DERR_TEXTURE_LOCK_FAILED, 0x887602D3U)                                                                         \
    X(D3DERR_TEXTURE_UNLOCK_FAILED, 0x887602D4U)                                                                       \
    X(D3DERR_TEXTURE_LOAD_FAILED, 0x887602D5U)                                                                         \
    X(D3DERR_TEXTURE_SWAP_FAILED, 0x887602D6U)                                                                         \
    X(D3DERR_TEXTURE_LOCKED, 0x887602D7U)                                                                              \
    X(D3DERR_TEXTURE_NOT_LOCKED, 0x887602D8U)                                                                          \
    X(D3DERR_TEXTURE_GETSURF_FAILED, 0x887602D9U)                                                                      \
    X(D3DERR_MATRIX_CREATE_FAILED, 0x887602DAU)                                                                        \
    X(D3DERR_MATRIX_DESTROY_FAILED, 0x887602DBU)                                                                       \
    X(D3DERR_MATRIX_SETDATA_FAILED, 0x887602DCU)                                                                       \
    X(D3DERR_MATRIX_GETDATA_FAILED, 0x887602DDU)                                                                       \
    X(D3DERR_SETVIEWPORTDATA_FAILED, 0x887602DEU)                                                                      \
    X(D3DERR_INVALIDCURRENTVIEWPORT, 0x887602DFU)                                                                      \
    X(D3DERR_INVALIDPRIMITIVETYPE, 0x887602E0U)                                                                        \
    X(D3DERR_INVALIDVERTEXTYPE, 0x887602E1U)                                                                           \
    X(D3DERR_TEXTURE_BADSIZE, 0x887602E2U)                                                                             \
    X(D3DERR_INVALIDRAMPTEXTURE, 0x887602E3U)                                                                          \
    X(D3DERR_MATERIAL_CREATE_FAILED, 0x887602E4U)                                                                      \
    X(D3DERR_MATERIAL_DESTROY_FAILED, 0x887602E5U)                                                                     \
    X(D3DERR_MATERIAL_SETDATA_FAILED, 0x887602E6U)                                                                     \
    X(D3DERR_MATERIAL_GETDATA_FAILED, 0x887602E7U)                                                                     \
    X(D3DERR_INVALIDPALETTE, 0x887602E8U)                                                                              \
    X(D3DERR_ZBUFF_NEEDS_SYSTEMMEMORY, 0x887602E9U)                                                                    \
    X(D3DERR_ZBUFF_NEEDS_VIDEOMEMORY, 0x887602EAU)                                                                     \
    X(D3DERR_SURFACENOTINVIDMEM, 0x887602EBU)                                                                          \
    X(D3DERR_LIGHT_SET_FAILED, 0x887602EEU)                                                                            \
    X(D3DERR_LIGHTHASVIEWPORT, 0x887602EFU)                                                                            \
    X(D3DERR_LIGHTNOTINTHISVIEWPORT, 0x887602F0U)                                                                      \
    X(D3DERR_SCENE_IN_SCENE, 0x887602F8U)                                                                              \
    X(D3DERR_SCENE_NOT_IN_SCENE, 0x887602F9U)                                                                          \
    X(D3DERR_SCENE_BEGIN_FAILED, 0x887602FAU)                                                                          \
    X(D3DERR_SCENE_END_FAILED, 0x887602FBU)                                                                            \
    X(D3DERR_INBEGIN, 0x88760302U)                                                                                     \
    X(D3DERR_NOTINBEGIN, 0x88760303U)                                                                                  \
    X(D3DERR_NOVIEWPORTS, 0x8876030CU)                                                                                 \
    X(D3DERR_VIEWPORTDATANOTSET, 0x8876030DU)                                                                          \
    X(D3DERR_VIEWPORTHASNODEVICE, 0x8876030EU)                                                                         \
    X(D3DERR_NOCURRENTVIEWPORT, 0x8876030FU)                                                                           \
    X(D3DERR_INVALIDVERTEXFORMAT, 0x88760800U)                                                                         \
    X(D3DERR_COLORKEYATTACHED, 0x88760802U)                                                                            \
    X(D3DERR_VERTEXBUFFEROPTIMIZED, 0x8876080CU)                                                                       \
    X(D3DERR_VBUF_CREATE_FAILED, 0x8876080DU)                                                                          \
    X(D3DERR_VERTEXBUFFERLOCKED, 0x8876080EU)                                                                          \
    X(D3DERR_VERTEXBUFFERUNLOCKFAILED, 0x8876080FU)                                                                    \
    X(D3DERR_ZBUFFER_NOTPRESENT, 0x88760816U)                                                                          \
    X(D3DERR_STENCILBUFFER_NOTPRESENT, 0x88760817U)                                                                    \
    X(D3DERR_WRONGTEXTUREFORMAT, 0x88760818U)                                                                          \
    X(D3DERR_UNSUPPORTEDCOLOROPERATION, 0x88760819U)                                                                   \
    X(D3DERR_UNSUPPORTEDCOLORARG, 0x8876081AU)                                                                         \
    X(D3DERR_UNSUPPORTEDALPHAOPERATION, 0x8876081BU)                                                                   \
    X(D3DERR_UNSUPPORTEDALPHAARG, 0x8876081CU)                                                                         \
    X(D3DERR_TOOMANYOPERATIONS, 0x8876081DU)                                                                           \
    X(D3DERR_CONFLICTINGTEXTUREFILTER, 0x8876081EU)                                                                    \
    X(D3DERR_UNSUPPORTEDFACTORVALUE, 0x8876081FU)                                                                      \
    X(D3DERR_CONFLICTINGRENDERSTATE, 0x88760821U)                                                                      \
    X(D3DERR_UNSUPPORTEDTEXTUREFILTER, 0x88760822U)                                                                    \
    X(D3DERR_TOOMANYPRIMITIVES, 0x88760823U)                                                                           \
    X(D3DERR_INVALIDMATRIX, 0x88760824U)                                                                               \
    X(D3DERR_CONFLICTINGTEXTUREPALETTE, 0x88760826U)                                                                   \
    X(D3DERR_INVALIDSTATEBLOCK, 0x88760834U)                                                                           \
    X(D3DERR_INBEGINSTATEBLOCK, 0x88760835U)                                                                           \
    X(D3DERR_NOTINBEGINSTATEBLOCK, 0x88760836U)                                                                        \
    X(DSERR_ALLOCATED, 0x8878000AU)                                                                                    \
    X(DSERR_CONTROLUNAVAIL, 0x8878001EU)                                                                               \
    X(DSERR_INVALIDCALL, 0x88780032U)                                                                                  \
    X(DSERR_PRIOLEVELNEEDED, 0x88780046U)                                                                              \
    X(DSERR_BADFORMAT, 0x88780064U)                                                                                    \
    X(DSERR_NODRIVER, 0x88780078U)                                                                                     \
    X(DSERR_ALREADYINITIALIZED, 0x88780082U)                                                                           \
    X(DSERR_BUFFERLOST, 0x88780096U)                                                                                   \
    X(DSERR_OTHERAPPHASPRIO, 0x887800A0U)                                                                              \
    X(DSERR_UNINITIALIZED, 0x887800AAU)

namespace plat {

using HRESULT = int32_t;

// Zero is not in the named table, so DirectXErrorName(S_OK) returns "0"; Succeeded(S_OK) is true
// because zero is not negative.
constexpr HRESULT S_OK = 0;
// Same value as S_OK, so the display layer's success checks and the generic ones compare equal and
// either name can be tested against a result.
constexpr HRESULT DD_OK = 0;
// Same zero as S_OK and DD_OK; a sound-layer result can be compared with any of the three.
constexpr HRESULT DS_OK = 0;
// Fourth name for zero; DirectXErrorName cannot tell these success codes apart and prints each as
// "0".
constexpr HRESULT D3D_OK = 0;

// Each list entry becomes a constant in namespace plat. The values are written as unsigned
// literals above INT32_MAX, so HRESULT(value) wraps modulo 2^32 (defined this way since C++20):
// 0x88760005U is 2289434629, which becomes -2005532667. DirectXErrorName converts back with
// uint32_t(hr), giving 2289434629 again, so the table match still works.
#define QV_DX_DECLARE(name, value) constexpr HRESULT name = HRESULT(value);
QV_DX_RESULT_CODES(QV_DX_DECLARE)
#undef QV_DX_DECLARE

// Aliases whose value another name already carries in the table.
constexpr HRESULT E_FAIL = DSERR_GENERIC;
// Aliases must follow the expansion above, as each is defined from a table constant. E_NOTIMPL
// carries the value of DDERR_UNSUPPORTED, so DirectXErrorName(E_NOTIMPL) returns
// "DDERR_UNSUPPORTED".
constexpr HRESULT E_NOTIMPL = DDERR_UNSUPPORTED;
// Shares DDERR_INVALIDPARAMS's value; a result of E_INVALIDARG is reported as
// "DDERR_INVALIDPARAMS".
constexpr HRESULT E_INVALIDARG = DDERR_INVALIDPARAMS;
// Shares DSERR_NOINTERFACE's value, so the name lookup reports it as "DSERR_NOINTERFACE".
constexpr HRESULT E_NOINTERFACE = DSERR_NOINTERFACE;
// E_FAIL, DDERR_GENERIC and DSERR_GENERIC are one value, and only DSERR_GENERIC is in the table,
// so all three print as "DSERR_GENERIC" and any check against one matches the others.
constexpr HRESULT DDERR_GENERIC = DSERR_GENERIC;
// Defined through E_OUTOFMEMORY, itself a table constant, so DirectXErrorName(DDERR_OUTOFMEMORY)
// returns "E_OUTOFMEMORY"; changing E_OUTOFMEMORY's value in the list changes this alias with it.
constexpr HRESULT DDERR_OUTOFMEMORY = E_OUTOFMEMORY;
// Same chain as DDERR_OUTOFMEMORY: display and sound out-of-memory results compare equal and both
// print as "E_OUTOFMEMORY".
constexpr HRESULT DSERR_OUTOFMEMORY = E_OUTOFMEMORY;
// One value with E_INVALIDARG and DDERR_INVALIDPARAMS; all three are reported as
// "DDERR_INVALIDPARAMS".
constexpr HRESULT DSERR_INVALIDPARAM = DDERR_INVALIDPARAMS;
// One value with E_NOTIMPL and DDERR_UNSUPPORTED, reported as "DDERR_UNSUPPORTED".
constexpr HRESULT DSERR_UNSUPPORTED = DDERR_UNSUPPORTED;

// A result fails exactly when its top bit is set, read as the sign of the 32-bit value.
inline bool Failed(HRESULT hr)
{
    // Every entry in the list has a value starting 0x8, so after the signed conversion each is
    // negative and Failed is true for each named code; for example DDERR_SURFACELOST, 0x887601C2,
    // is negative.
    return hr < 0;
}
// The exact complement of Failed: for any HRESULT one of the two is true.
inline bool Succeeded(HRESULT hr)
{
    // Any value with the top bit clear counts as success, not only zero: Succeeded(1) is true, and
    // DirectXErrorName(1) returns "1" since no table entry matches.
    return hr >= 0;
}

// The code's name, or its value in lower-case hexadecimal without prefix when it has none.
std::string DirectXErrorName(HRESULT hr);
// Number of named codes.
int DirectXErrorNameCount();

} // namespace plat
