/*
 * Brings up EGL on a private X connection, makes a GLES 2 context current on a 1x1 off-screen
 * surface, reads the renderer string and takes it all down again. A step that fails leaves the
 * name empty.
 */
#include "shell/gtk/gl_probe.h"

#include <EGL/egl.h>
#include <GLES2/gl2.h>
#include <X11/Xlib.h>

namespace bramble::shell {

std::string gl_renderer_name() {
  Display* x = XOpenDisplay(nullptr);
  if (!x) return "";
  EGLDisplay dpy = eglGetDisplay(reinterpret_cast<EGLNativeDisplayType>(x));
  if (dpy == EGL_NO_DISPLAY || !eglInitialize(dpy, nullptr, nullptr)) {
    XCloseDisplay(x);
    return "";
  }
  std::string name;
  const EGLint config_attrs[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT,
                                 EGL_NONE};
  EGLConfig config = nullptr;
  EGLint count = 0;
  if (eglBindAPI(EGL_OPENGL_ES_API) && eglChooseConfig(dpy, config_attrs, &config, 1, &count) && count == 1) {
    const EGLint ctx_attrs[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
    const EGLint surf_attrs[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
    EGLContext ctx = eglCreateContext(dpy, config, EGL_NO_CONTEXT, ctx_attrs);
    EGLSurface surf = eglCreatePbufferSurface(dpy, config, surf_attrs);
    if (ctx != EGL_NO_CONTEXT && surf != EGL_NO_SURFACE && eglMakeCurrent(dpy, surf, surf, ctx)) {
      // Copied now, because the string belongs to GL and the context is about to go.
      if (const auto* r = reinterpret_cast<const char*>(glGetString(GL_RENDERER))) name = r;
      eglMakeCurrent(dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    }
    // One may exist though the other failed, so each is checked by itself.
    if (surf != EGL_NO_SURFACE) eglDestroySurface(dpy, surf);
    if (ctx != EGL_NO_CONTEXT) eglDestroyContext(dpy, ctx);
  }
  // EGL still uses the X connection, so it ends first.
  eglTerminate(dpy);
  XCloseDisplay(x);
  return name;
}

}  // namespace bramble::shell
