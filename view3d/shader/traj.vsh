#ifdef GL_ES
precision mediump int;
precision mediump float;
#endif

uniform mat4 mpv_matrix;
uniform vec3 u_color;

attribute vec3 a_position;
attribute vec3 a_color;

varying vec3 v_color;

void main()
{
    gl_Position = mpv_matrix * vec4(a_position, 1.0);
    // Black asks for the colour of each vertex.
    if (u_color == vec3(0.0, 0.0, 0.0))
        v_color = a_color;
    else
        v_color = u_color;
}
