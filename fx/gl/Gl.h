/*
 * Declares the entry-point table and sends calls into it. FX_GL_FUNCTIONS pairs each pointer type
 * with a GL name; this header expands it once to declare one extern fxgl_ pointer per entry, and
 * GlFunctions.cpp expands it again to define those pointers as null and fill them. A listed name
 * is called through its slot only when a matching #define below exists, so each entry needs both.
 * loadGlFunctions reports failure when any single entry is missing, so one name the driver lacks
 * fails the whole load.
 */
#pragma once
// The only way our code reaches OpenGL. Thirteen OpenGL 1.1 functions are
// linked directly; every later entry point is called through the process-wide
// table that loadGlFunctions fills, under its usual name (a macro below).
#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <GL/gl.h>
#include <GL/glext.h>
#elif defined(__APPLE__)
// The framework marks every GL function deprecated; the build treats warnings as errors.
#ifndef GL_SILENCE_DEPRECATION
#define GL_SILENCE_DEPRECATION
#endif
#include <OpenGL/gl3.h>
#ifndef APIENTRY
#define APIENTRY
#endif
#ifndef APIENTRYP
// With an empty APIENTRY this is a plain pointer, so the typedefs below read as
// pointer-to-function types, as they do with the other platforms' headers.
#define APIENTRYP APIENTRY*
#endif
#else
#include <GL/gl.h>
#include <GL/glext.h>
#endif

// OpenGL 1.0 functions kept out of the direct imports have no PFN type of their own.
typedef void(APIENTRYP FXPFNGLSCISSORPROC)(GLint x, GLint y, GLsizei width, GLsizei height);
// Each signature here has to match the system header's declaration of the same function: on macOS
// the typedef further down declares these types a second time through decltype, and C++ accepts a
// repeated typedef only when it names an identical type.
typedef GLboolean(APIENTRYP FXPFNGLISENABLEDPROC)(GLenum cap);
// Writes as many values as the queried name holds into `data`, for example four for
// GL_COLOR_WRITEMASK, so the caller's array must be that large.
typedef void(APIENTRYP FXPFNGLGETBOOLEANVPROC)(GLenum pname, GLboolean* data);
// Same contract as glGetBooleanv but with floats, for example four values for GL_COLOR_CLEAR_VALUE
// or GL_BLEND_COLOR.
typedef void(APIENTRYP FXPFNGLGETFLOATVPROC)(GLenum pname, GLfloat* data);
// A channel set to GL_FALSE is left untouched by draws and clears into the current draw
// framebuffer.
typedef void(APIENTRYP FXPFNGLCOLORMASKPROC)(GLboolean r, GLboolean g, GLboolean b, GLboolean a);
// GL_FALSE stops writes to the depth buffer, while the depth test still runs if it is enabled.
typedef void(APIENTRYP FXPFNGLDEPTHMASKPROC)(GLboolean flag);
// Sets the comparison the depth test uses, which is GL_LESS in a fresh context.
typedef void(APIENTRYP FXPFNGLDEPTHFUNCPROC)(GLenum func);
// Chooses which faces are discarded when GL_CULL_FACE is enabled; this is GL_BACK in a fresh
// context.
typedef void(APIENTRYP FXPFNGLCULLFACEPROC)(GLenum mode);
// Sets which winding counts as front, GL_CCW in a fresh context; together with glCullFace it
// decides whether the full-screen triangle survives culling.
typedef void(APIENTRYP FXPFNGLFRONTFACEPROC)(GLenum mode);
// A core profile accepts only GL_FRONT_AND_BACK as `face`; GL_LINE or GL_POINT here would turn
// every draw into outlines or points.
typedef void(APIENTRYP FXPFNGLPOLYGONMODEPROC)(GLenum face, GLenum mode);
// Copies width times height pixels from the read framebuffer into `pixels`; for example, a 4 by 2
// area read as GL_RGBA and GL_UNSIGNED_BYTE fills 32 bytes under the default pack alignment.
typedef void(APIENTRYP FXPFNGLREADPIXELSPROC)(GLint x, GLint y, GLsizei width, GLsizei height,
                                              GLenum format, GLenum type, void* pixels);

// clang-format off
#define FX_GL_FUNCTIONS(X) \
    X(FXPFNGLSCISSORPROC, glScissor) \
    X(FXPFNGLISENABLEDPROC, glIsEnabled) \
    X(FXPFNGLREADPIXELSPROC, glReadPixels) \
    X(FXPFNGLGETBOOLEANVPROC, glGetBooleanv) \
    X(FXPFNGLGETFLOATVPROC, glGetFloatv) \
    X(FXPFNGLCOLORMASKPROC, glColorMask) \
    X(FXPFNGLDEPTHMASKPROC, glDepthMask) \
    X(FXPFNGLDEPTHFUNCPROC, glDepthFunc) \
    X(FXPFNGLCULLFACEPROC, glCullFace) \
    X(FXPFNGLFRONTFACEPROC, glFrontFace) \
    X(FXPFNGLPOLYGONMODEPROC, glPolygonMode) \
    X(PFNGLSTENCILMASKSEPARATEPROC, glStencilMaskSeparate) \
    X(PFNGLGETINTEGERI_VPROC, glGetIntegeri_v) \
    X(PFNGLBINDSAMPLERPROC, glBindSampler) \
    X(PFNGLPROVOKINGVERTEXPROC, glProvokingVertex) \
    X(PFNGLACTIVETEXTUREPROC, glActiveTexture) \
    X(PFNGLBLENDEQUATIONPROC, glBlendEquation) \
    X(PFNGLBLENDEQUATIONSEPARATEPROC, glBlendEquationSeparate) \
    X(PFNGLBLENDFUNCSEPARATEPROC, glBlendFuncSeparate) \
    X(PFNGLBLENDCOLORPROC, glBlendColor) \
    X(PFNGLTEXIMAGE3DPROC, glTexImage3D) \
    X(PFNGLTEXSUBIMAGE3DPROC, glTexSubImage3D) \
    X(PFNGLGENBUFFERSPROC, glGenBuffers) \
    X(PFNGLDELETEBUFFERSPROC, glDeleteBuffers) \
    X(PFNGLBINDBUFFERPROC, glBindBuffer) \
    X(PFNGLBUFFERDATAPROC, glBufferData) \
    X(PFNGLBUFFERSUBDATAPROC, glBufferSubData) \
    X(PFNGLBINDBUFFERRANGEPROC, glBindBufferRange) \
    X(PFNGLBINDBUFFERBASEPROC, glBindBufferBase) \
    X(PFNGLMAPBUFFERRANGEPROC, glMapBufferRange) \
    X(PFNGLUNMAPBUFFERPROC, glUnmapBuffer) \
    X(PFNGLCREATESHADERPROC, glCreateShader) \
    X(PFNGLSHADERSOURCEPROC, glShaderSource) \
    X(PFNGLCOMPILESHADERPROC, glCompileShader) \
    X(PFNGLGETSHADERIVPROC, glGetShaderiv) \
    X(PFNGLGETSHADERINFOLOGPROC, glGetShaderInfoLog) \
    X(PFNGLDELETESHADERPROC, glDeleteShader) \
    X(PFNGLCREATEPROGRAMPROC, glCreateProgram) \
    X(PFNGLATTACHSHADERPROC, glAttachShader) \
    X(PFNGLDETACHSHADERPROC, glDetachShader) \
    X(PFNGLLINKPROGRAMPROC, glLinkProgram) \
    X(PFNGLGETPROGRAMIVPROC, glGetProgramiv) \
    X(PFNGLGETPROGRAMINFOLOGPROC, glGetProgramInfoLog) \
    X(PFNGLDELETEPROGRAMPROC, glDeleteProgram) \
    X(PFNGLUSEPROGRAMPROC, glUseProgram) \
    X(PFNGLGETUNIFORMLOCATIONPROC, glGetUniformLocation) \
    X(PFNGLGETUNIFORMBLOCKINDEXPROC, glGetUniformBlockIndex) \
    X(PFNGLUNIFORMBLOCKBINDINGPROC, glUniformBlockBinding) \
    X(PFNGLGETATTRIBLOCATIONPROC, glGetAttribLocation) \
    X(PFNGLBINDATTRIBLOCATIONPROC, glBindAttribLocation) \
    X(PFNGLBINDFRAGDATALOCATIONPROC, glBindFragDataLocation) \
    X(PFNGLUNIFORM1FPROC, glUniform1f) \
    X(PFNGLUNIFORM2FPROC, glUniform2f) \
    X(PFNGLUNIFORM3FPROC, glUniform3f) \
    X(PFNGLUNIFORM4FPROC, glUniform4f) \
    X(PFNGLUNIFORM1IPROC, glUniform1i) \
    X(PFNGLPROGRAMUNIFORM1IPROC, glProgramUniform1i) \
    X(PFNGLUNIFORM2IPROC, glUniform2i) \
    X(PFNGLUNIFORM1FVPROC, glUniform1fv) \
    X(PFNGLUNIFORM2FVPROC, glUniform2fv) \
    X(PFNGLUNIFORM3FVPROC, glUniform3fv) \
    X(PFNGLUNIFORM4FVPROC, glUniform4fv) \
    X(PFNGLUNIFORM1IVPROC, glUniform1iv) \
    X(PFNGLUNIFORMMATRIX3FVPROC, glUniformMatrix3fv) \
    X(PFNGLUNIFORMMATRIX4FVPROC, glUniformMatrix4fv) \
    X(PFNGLGENVERTEXARRAYSPROC, glGenVertexArrays) \
    X(PFNGLDELETEVERTEXARRAYSPROC, glDeleteVertexArrays) \
    X(PFNGLBINDVERTEXARRAYPROC, glBindVertexArray) \
    X(PFNGLENABLEVERTEXATTRIBARRAYPROC, glEnableVertexAttribArray) \
    X(PFNGLDISABLEVERTEXATTRIBARRAYPROC, glDisableVertexAttribArray) \
    X(PFNGLVERTEXATTRIBPOINTERPROC, glVertexAttribPointer) \
    X(PFNGLVERTEXATTRIBDIVISORPROC, glVertexAttribDivisor) \
    X(PFNGLDRAWARRAYSINSTANCEDPROC, glDrawArraysInstanced) \
    X(PFNGLDRAWELEMENTSINSTANCEDPROC, glDrawElementsInstanced) \
    X(PFNGLGENFRAMEBUFFERSPROC, glGenFramebuffers) \
    X(PFNGLDELETEFRAMEBUFFERSPROC, glDeleteFramebuffers) \
    X(PFNGLBINDFRAMEBUFFERPROC, glBindFramebuffer) \
    X(PFNGLFRAMEBUFFERTEXTURE2DPROC, glFramebufferTexture2D) \
    X(PFNGLFRAMEBUFFERTEXTURELAYERPROC, glFramebufferTextureLayer) \
    X(PFNGLCHECKFRAMEBUFFERSTATUSPROC, glCheckFramebufferStatus) \
    X(PFNGLBLITFRAMEBUFFERPROC, glBlitFramebuffer) \
    X(PFNGLDRAWBUFFERSPROC, glDrawBuffers) \
    X(PFNGLGENERATEMIPMAPPROC, glGenerateMipmap) \
    X(PFNGLCLEARBUFFERFVPROC, glClearBufferfv) \
    X(PFNGLFENCESYNCPROC, glFenceSync) \
    X(PFNGLCLIENTWAITSYNCPROC, glClientWaitSync) \
    X(PFNGLDELETESYNCPROC, glDeleteSync) \
    X(PFNGLGENQUERIESPROC, glGenQueries) \
    X(PFNGLDELETEQUERIESPROC, glDeleteQueries) \
    X(PFNGLQUERYCOUNTERPROC, glQueryCounter) \
    X(PFNGLGETQUERYOBJECTIVPROC, glGetQueryObjectiv) \
    X(PFNGLGETQUERYOBJECTUI64VPROC, glGetQueryObjectui64v) \
    X(PFNGLGETSTRINGIPROC, glGetStringi)
// clang-format on

#if defined(__APPLE__)
// gl3.h declares the core functions but none of their pointer types: each type is
// taken from the function's own declaration (before the names below become macros).
#define FX_GL_APPLE_POINTER_TYPE(type, name) typedef decltype(&::name) type;
// The slot declarations below need these types, so this expansion must come first; for the FXPFN
// names already typedef'd above, it repeats an identical type.
FX_GL_FUNCTIONS(FX_GL_APPLE_POINTER_TYPE)
#undef FX_GL_APPLE_POINTER_TYPE
#endif

#define FX_GL_DECLARE_SLOT(type, name) extern type fxgl_##name;
FX_GL_FUNCTIONS(FX_GL_DECLARE_SLOT)
#undef FX_GL_DECLARE_SLOT

// Route the usual names through the table.
#define glScissor fxgl_glScissor
#define glIsEnabled fxgl_glIsEnabled
#define glReadPixels fxgl_glReadPixels
#define glGetBooleanv fxgl_glGetBooleanv
#define glGetFloatv fxgl_glGetFloatv
#define glColorMask fxgl_glColorMask
#define glDepthMask fxgl_glDepthMask
#define glDepthFunc fxgl_glDepthFunc
#define glCullFace fxgl_glCullFace
#define glFrontFace fxgl_glFrontFace
#define glPolygonMode fxgl_glPolygonMode
#define glStencilMaskSeparate fxgl_glStencilMaskSeparate
#define glGetIntegeri_v fxgl_glGetIntegeri_v
#define glBindSampler fxgl_glBindSampler
#define glProvokingVertex fxgl_glProvokingVertex
#define glActiveTexture fxgl_glActiveTexture
#define glBlendEquation fxgl_glBlendEquation
#define glBlendEquationSeparate fxgl_glBlendEquationSeparate
#define glBlendFuncSeparate fxgl_glBlendFuncSeparate
#define glBlendColor fxgl_glBlendColor
#define glTexImage3D fxgl_glTexImage3D
#define glTexSubImage3D fxgl_glTexSubImage3D
#define glGenBuffers fxgl_glGenBuffers
#define glDeleteBuffers fxgl_glDeleteBuffers
#define glBindBuffer fxgl_glBindBuffer
#define glBufferData fxgl_glBufferData
#define glBufferSubData fxgl_glBufferSubData
#define glBindBufferRange fxgl_glBindBufferRange
#define glBindBufferBase fxgl_glBindBufferBase
#define glMapBufferRange fxgl_glMapBufferRange
#define glUnmapBuffer fxgl_glUnmapBuffer
#define glCreateShader fxgl_glCreateShader
#define glShaderSource fxgl_glShaderSource
#define glCompileShader fxgl_glCompileShader
#define glGetShaderiv fxgl_glGetShaderiv
#define glGetShaderInfoLog fxgl_glGetShaderInfoLog
#define glDeleteShader fxgl_glDeleteShader
#define glCreateProgram fxgl_glCreateProgram
#define glAttachShader fxgl_glAttachShader
#define glDetachShader fxgl_glDetachShader
#define glLinkProgram fxgl_glLinkProgram
#define glGetProgramiv fxgl_glGetProgramiv
#define glGetProgramInfoLog fxgl_glGetProgramInfoLog
#define glDeleteProgram fxgl_glDeleteProgram
#define glUseProgram fxgl_glUseProgram
#define glGetUniformLocation fxgl_glGetUniformLocation
#define glGetUniformBlockIndex fxgl_glGetUniformBlockIndex
#define glUniformBlockBinding fxgl_glUniformBlockBinding
#define glGetAttribLocation fxgl_glGetAttribLocation
#define glBindAttribLocation fxgl_glBindAttribLocation
#define glBindFragDataLocation fxgl_glBindFragDataLocation
#define glUniform1f fxgl_glUniform1f
#define glUniform2f fxgl_glUniform2f
#define glUniform3f fxgl_glUniform3f
#define glUniform4f fxgl_glUniform4f
#define glUniform1i fxgl_glUniform1i
#define glProgramUniform1i fxgl_glProgramUniform1i
#define glUniform2i fxgl_glUniform2i
#define glUniform1fv fxgl_glUniform1fv
#define glUniform2fv fxgl_glUniform2fv
#define glUniform3fv fxgl_glUniform3fv
#define glUniform4fv fxgl_glUniform4fv
#define glUniform1iv fxgl_glUniform1iv
#define glUniformMatrix3fv fxgl_glUniformMatrix3fv
#define glUniformMatrix4fv fxgl_glUniformMatrix4fv
#define glGenVertexArrays fxgl_glGenVertexArrays
#define glDeleteVertexArrays fxgl_glDeleteVertexArrays
#define glBindVertexArray fxgl_glBindVertexArray
#define glEnableVertexAttribArray fxgl_glEnableVertexAttribArray
#define glDisableVertexAttribArray fxgl_glDisableVertexAttribArray
#define glVertexAttribPointer fxgl_glVertexAttribPointer
#define glVertexAttribDivisor fxgl_glVertexAttribDivisor
#define glDrawArraysInstanced fxgl_glDrawArraysInstanced
#define glDrawElementsInstanced fxgl_glDrawElementsInstanced
#define glGenFramebuffers fxgl_glGenFramebuffers
#define glDeleteFramebuffers fxgl_glDeleteFramebuffers
#define glBindFramebuffer fxgl_glBindFramebuffer
#define glFramebufferTexture2D fxgl_glFramebufferTexture2D
#define glFramebufferTextureLayer fxgl_glFramebufferTextureLayer
#define glCheckFramebufferStatus fxgl_glCheckFramebufferStatus
#define glBlitFramebuffer fxgl_glBlitFramebuffer
#define glDrawBuffers fxgl_glDrawBuffers
#define glGenerateMipmap fxgl_glGenerateMipmap
#define glClearBufferfv fxgl_glClearBufferfv
#define glFenceSync fxgl_glFenceSync
#define glClientWaitSync fxgl_glClientWaitSync
#define glDeleteSync fxgl_glDeleteSync
#define glGenQueries fxgl_glGenQueries
#define glDeleteQueries fxgl_glDeleteQueries
#define glQueryCounter fxgl_glQueryCounter
#define glGetQueryObjectiv fxgl_glGetQueryObjectiv
#define glGetQueryObjectui64v fxgl_glGetQueryObjectui64v
#define glGetStringi fxgl_glGetStringi
