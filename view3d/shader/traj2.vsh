#ifdef GL_ES
precision mediump int;
precision mediump float;
#endif

uniform mat4 mpv_matrix;
uniform vec3 u_color;
uniform vec3 u_color0;
uniform vec3 u_color1;
uniform vec3 u_color2;

attribute vec3 a_position;
attribute float a_type;

varying vec3 v_color;

void main()
{
    gl_Position = mpv_matrix * vec4(a_position, 1.0);
    // Black asks for the colour of the move type: 0 rapid, 1 feed, 2 arc.
    if (u_color != vec3(0.0, 0.0, 0.0))
        v_color = u_color;
    else if (a_type == 0.0)
        v_color = u_color0;
    else if (a_type == 1.0)
        v_color = u_color1;
    else if (a_type == 2.0)
        v_color = u_color2;
    else
        v_color = u_color;
}
