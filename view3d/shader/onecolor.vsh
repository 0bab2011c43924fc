#ifdef GL_ES
precision mediump int;
precision mediump float;
#endif

uniform mat4 mpv_matrix;
uniform float u_scale;

attribute vec3 a_position;

void main()
{
    gl_Position = mpv_matrix * vec4(a_position * u_scale, 1.0);
    gl_PointSize = 3.0;
}
