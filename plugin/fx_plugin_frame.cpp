// GL initialisation, GL de-initialisation and the frame of the effect base.
// Interim: the frame pipeline is not in place yet, so no frame is processed.
#include "plugin/fx_plugin.h"

namespace fx {

FFResult FxPlugin::initGL(const FFGLViewportStruct* /*viewport*/) { return FF_SUCCESS; }

FFResult FxPlugin::deInitGL() { return FF_SUCCESS; }

FFResult FxPlugin::processOpenGL(const ProcessOpenGLStruct* /*frame*/) { return FF_FAIL; }

}  // namespace fx
